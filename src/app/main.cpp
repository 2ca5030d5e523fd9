#include <QApplication>

#include "platform/exitguard.h"
#include "platform/system.h"
#include "window/form.h"

int main(int argc, char** argv) {
    startExitGuard();
    QApplication app(argc, argv);

    SystemPlatform system;
    Form1 window(LAMPOMER_LAYOUT(), system.platform());
    window.show();
    return app.exec();
}
