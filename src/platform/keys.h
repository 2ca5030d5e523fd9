#pragma once

#include <functional>

#include <QObject>

// Windows virtual-key codes: what the window's key handler receives on every platform.
// A letter or a main-keyboard digit is its own upper-case character ('P', '8').
namespace vk {
enum : int {
    Tab = 9,
    Return = 13,
    Shift = 16,
    Control = 17,
    Alt = 18, // VK_MENU
    Escape = 27,
    Space = 32,
    Numpad0 = 96,
    LeftShift = 160,
    RightShift = 161,
    LeftControl = 162,
    RightControl = 163,
    LeftAlt = 164,
    RightAlt = 165,
};
} // namespace vk

// Which native code of a key event names the physical key.
enum class NativeKeys {
    XkbKeycode,        // X11 and Wayland: nativeScanCode() is the XKB keycode (evdev + 8)
    WindowsVirtualKey, // Windows: nativeVirtualKey() is the virtual-key code
    None,              // offscreen and others: only Qt::Key is known
};

// The kind of native codes the running Qt platform delivers.
NativeKeys nativeKeysOfPlatform();

// Key preview: sees every key-down on a window before any widget, auto-repeats included,
// reports its virtual-key code by physical key (0 for a key outside the map) and lets it go
// on.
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
