#include <QApplication>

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
    const auto player = createSystemPlayer();
    const auto taskBar = createSystemTaskBar();
    const auto keyboard = createSystemKeyboard();

    Form1 window(LAMPOMER_LAYOUT(), {clock, random, beeper, *player, *taskBar, host, *keyboard});
    window.show();
    return app.exec();
}
