#include "platform/buswarmup.h"

#include <thread>

#include <QDBusConnection>
#include <QThread>

void startBusWarmUp() {
    // The platforms that make the bridge: the desktop's (unset), X11 and Wayland.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool bridged =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!bridged || !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        return;
    // The toolkit takes the first thread that asks about threads for its main thread. The
    // bridge's own request for the bus waits for this one (the toolkit guards it).
    QThread::currentThread();
    std::thread([] { QDBusConnection::sessionBus(); }).detach();
}
