#pragma once

#include <functional>

#include <QObject>

class QKeyEvent;

// Which native code of a key event names the physical key.
enum class NativeKeys {
    XkbKeycode,        // X11 and Wayland: nativeScanCode() is the XKB keycode (evdev + 8)
    WindowsVirtualKey, // Windows: nativeVirtualKey() is the virtual-key code
    None,              // offscreen and others: only Qt::Key is known
};

// The kind of native codes the running Qt platform delivers.
NativeKeys nativeKeysOfPlatform();

// Windows virtual-key code of a key event, by physical key; 0 for a key outside the map.
int virtualKeyFromXkbKeycode(quint32 keycode);
int virtualKeyFromWindows(quint32 virtualKey);
int virtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers);
int virtualKey(const QKeyEvent& event, NativeKeys kind);

// Key preview: sees every key-down on a window before any widget, auto-repeats included,
// reports it and lets it go on.
class KeyPreview : public QObject {
public:
    using Handler = std::function<void(int virtualKey)>;
    KeyPreview(NativeKeys kind, Handler handler, QObject* parent = nullptr)
        : QObject(parent), m_kind(kind), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NativeKeys m_kind;
    Handler m_handler;
};
