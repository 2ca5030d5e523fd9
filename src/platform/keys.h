#pragma once

#include <functional>

#include <QObject>

#include "platform/platform.h"
#include "platform/timer.h"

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
// reports it and lets it go on. A held key that the platform leaves unrepeated (X11's Shift
// and Alt) gets repeated key-downs of its own, at the platform's delay and interval, reported
// through the same handler. As with the platform's own repeat, only the key pressed last
// repeats; its release, or the window losing the focus, ends the repeats.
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
