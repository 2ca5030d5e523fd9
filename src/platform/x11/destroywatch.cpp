#include "platform/destroywatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include "platform/x11/connection.h"

namespace {

// Sees the DestroyNotify that the window's own structure events bring. The toolkit selects
// those events on every window it makes; it then goes on as if the window were there.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    DestroyWatch(QWidget& window, std::function<void()> destroyed)
        : QObject(&window), m_window(window), m_destroyed(std::move(destroyed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        // The current native window only: one the toolkit replaced or took down itself
        // is no longer the window's.
        const auto gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (gone == 0 || gone != m_window.internalWinId())
            return false;
        m_destroyed();
        return true;
    }

private:
    QWidget& m_window;
    std::function<void()> m_destroyed;
};

} // namespace

void whenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) {
    if (!x11::connection())
        return;
    new DestroyWatch(window, std::move(destroyed));
}
