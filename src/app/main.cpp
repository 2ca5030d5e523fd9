#include <QApplication>

#include "noise/tones.h"
#include "platform/devices.h"
#include "platform/exitguard.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "window/form.h"

int main(int argc, char** argv) {
    startExitGuard();
    QApplication app(argc, argv);

    QtClock clock(Qt::PreciseTimer);
    SystemRandom random;
    SystemBeeper beeper;
    SystemHost host;
    // Decoded ahead, on the player's thread, while the operator prepares the run.
    const auto player = createSystemPlayer(toneFiles(host));
    const auto taskBar = createSystemTaskBar();

    Form1 window(LAMPOMER_LAYOUT(), {clock, random, beeper, *player, *taskBar, host});
    window.show();
    return app.exec();
}
