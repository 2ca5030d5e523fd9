#include <QApplication>

#include "app/application.h"
#include "noise/tones.h"
#include "platform/buswarmup.h"
#include "platform/exitguard.h"
#include "platform/fontwarmup.h"
#include "platform/nofiles.h"
#include "platform/process.h"
#include "platform/system.h"
#include "sound/player.h"
#include "window/form.h"

int main(int argc, char** argv) {
    nameProcess(LAMPOMER_COMMAND);
    startExitGuard();
    leaveNoFiles();
    startFontWarmUp();
    startBusWarmUp();
    const auto app = openApplication(argc > 0 ? argv[0] : nullptr);
    // The app id on Wayland and the desktop's link to the menu entry, icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(LAMPOMER_COMMAND));

    // The tones are decoded ahead, on the player's thread, while the operator prepares the run.
    SystemHost host;
    SystemPlatform system(std::make_unique<Mpg123Player>(toneFiles(host)));
    Form1 window(LAMPOMER_LAYOUT(), system.platform());
    window.show();
    return app->exec();
}
