#pragma once

#include <functional>

#include <QObject>

#include "platform/platform.h"
#include "platform/timer.h"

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
    XkbKeycode,      // X11 and Wayland: nativeScanCode() is the XKB keycode (evdev + 8)
    WindowsScanCode, // Windows: nativeScanCode() is the scan code (0x100: extended key),
                     // nativeVirtualKey() the virtual-key code where no scan code comes
    None,            // offscreen and others: only Qt::Key is known
};

// The kind of native codes the running Qt platform delivers.
NativeKeys nativeKeysOfPlatform();

// Key preview: sees every key-down on a window before any widget, auto-repeats included,
// reports its virtual-key code by physical key (0 for a key outside the map) and lets it go
// on. A held key that the platform leaves unrepeated (X11's Shift and Alt) gets repeated
// key-downs of its own, at the platform's delay and interval, reported through the same
// handler. As with the platform's own repeat, only the key pressed last repeats; its release,
// or the window losing the focus, ends the repeats.
class KeyPreview : public QObject {
public:
    using Handler = std::function<void(int virtualKey)>;
    KeyPreview(NativeKeys kind, Handler handler, Clock& clock, KeyRepeat repeat,
               QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repeatTick();
    void stopRepeat();

    NativeKeys m_kind;
    Handler m_handler;
    KeyRepeat m_repeat;
    Timer m_repeatTimer;
    quint32 m_repeating = 0; // native code of the key repeated here, 0 for none
    int m_repeatingKey = 0;
};
