#include <QApplication>

#include "app/application.h"
#include "platform/buswarmup.h"
#include "platform/exitguard.h"
#include "platform/fontwarmup.h"
#include "platform/process.h"
#include "platform/system.h"
#include "window/form.h"

int main(int argc, char** argv) {
    nameProcess(LAMPOMER_COMMAND);
    startExitGuard();
    startFontWarmUp();
    startBusWarmUp();
    const auto app = openApplication(argc, argv);
    // The app id on Wayland and the desktop's link to the menu entry, icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(LAMPOMER_COMMAND));

    SystemPlatform system;
    Form1 window(LAMPOMER_LAYOUT(), system.platform());
    window.show();
    return app->exec();
}
