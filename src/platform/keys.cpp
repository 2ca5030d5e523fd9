/*
 * Turns key events into virtual-key codes for a handler and adds repeats for held keys that the
 * platform leaves unrepeated. The event filter translates each key-down through the native table
 * or, without a native code, through Qt::Key, then reports the result. It also arms a timer whose
 * ticks report the stored code again. The timer, m_repeating and m_repeatingKey are set and
 * cleared together, a nonzero m_repeating marking a repeat under way.
 */
#include "platform/keys.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Virtual-key codes used below.
enum : int {
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_NUMPAD0 = 96,
    VK_LSHIFT = 160,
    VK_RSHIFT = 161,
    VK_LCONTROL = 162,
    VK_RCONTROL = 163,
    VK_LMENU = 164,
    VK_RMENU = 165,
};

// Several keycodes may give one code, as the two Shift keys do, so the table can't be reversed to
// find a physical key.
struct KeyRow {
    quint32 xkb;
    int vk;
};

// XKB keycodes of a PC keyboard: the same whatever layout is active.
constexpr KeyRow xkbRows[] = {
    {9, VK_ESCAPE},
    {10, '1'},
    {11, '2'},
    {12, '3'},
    {13, '4'},
    {14, '5'},
    {15, '6'},
    {16, '7'},
    {17, '8'},
    {18, '9'},
    {19, '0'},
    {23, VK_TAB},
    {24, 'Q'},
    {25, 'W'},
    {26, 'E'},
    {27, 'R'},
    {28, 'T'},
    {29, 'Y'},
    {30, 'U'},
    {31, 'I'},
    {32, 'O'},
    {33, 'P'},
    {36, VK_RETURN},
    {37, VK_CONTROL},
    {38, 'A'},
    {39, 'S'},
    {40, 'D'},
    {41, 'F'},
    {42, 'G'},
    {43, 'H'},
    {44, 'J'},
    {45, 'K'},
    {46, 'L'},
    {50, VK_SHIFT},
    {52, 'Z'},
    {53, 'X'},
    {54, 'C'},
    {55, 'V'},
    {56, 'B'},
    {57, 'N'},
    {58, 'M'},
    {62, VK_SHIFT},
    {64, VK_MENU},
    {65, VK_SPACE},
    {79, VK_NUMPAD0 + 7},
    {80, VK_NUMPAD0 + 8},
    {81, VK_NUMPAD0 + 9},
    {83, VK_NUMPAD0 + 4},
    {84, VK_NUMPAD0 + 5},
    {85, VK_NUMPAD0 + 6},
    {87, VK_NUMPAD0 + 1},
    {88, VK_NUMPAD0 + 2},
    {89, VK_NUMPAD0 + 3},
    {90, VK_NUMPAD0 + 0},
    {104, VK_RETURN},
    {105, VK_CONTROL},
    {108, VK_MENU},
};

} // namespace

NativeKeys nativeKeysOfPlatform() {
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")))
        return NativeKeys::XkbKeycode;
    if (name == QLatin1String("windows"))
        return NativeKeys::WindowsVirtualKey;
    return NativeKeys::None;
}

int virtualKeyFromXkbKeycode(quint32 keycode) {
    for (const KeyRow& row : xkbRows) {
        if (row.xkb == keycode)
            return row.vk;
    }
    return 0;
}

int virtualKeyFromWindows(quint32 virtualKey) {
    // Left and right variants report as the common key, as the window's keys expect.
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey <= 0xFF ? int(virtualKey) : 0;
    }
}

int virtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int digit = key - Qt::Key_0;
        // The keypad flag tells equal digits apart: 5 gives 96 + 5 = 101 on the keypad and 53, the
        // character '5', elsewhere.
        return modifiers.testFlag(Qt::KeypadModifier) ? VK_NUMPAD0 + digit : '0' + digit;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    // Qt reports Tab with Shift held as Backtab; both are the same physical key.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Space:
        return VK_SPACE;
    default:
        return 0;
    }
}

int virtualKey(const QKeyEvent& event, NativeKeys kind) {
    // A native code, when there is one, is the only truth: the typed character and the
    // Qt::Key follow the active layout, the physical key does not.
    switch (kind) {
    case NativeKeys::XkbKeycode:
        // A keycode missing from the table gives 0 here and does not fall through to Qt::Key,
        // which could name it by the active layout.
        if (event.nativeScanCode() != 0)
            return virtualKeyFromXkbKeycode(event.nativeScanCode());
        break;
    case NativeKeys::WindowsVirtualKey:
        if (event.nativeVirtualKey() != 0)
            return virtualKeyFromWindows(event.nativeVirtualKey());
        break;
    case NativeKeys::None:
        break;
    }
    return virtualKeyFromQtKey(event.key(), event.modifiers());
}

KeyPreview::KeyPreview(NativeKeys kind, Handler handler, Clock& clock, KeyRepeat repeat,
                       QObject* parent)
    : QObject(parent), m_kind(kind), m_handler(std::move(handler)), m_repeat(std::move(repeat)),
      m_repeatTimer(clock) {
    // Only wires the tick; the timer is enabled later, when a key-down qualifies for repeats.
    m_repeatTimer.connect([this] { repeatTick(); });
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        const int vk = virtualKey(key, m_kind);
        // The platform's own repeats skip this block, so they are reported without disturbing the
        // timer.
        if (!key.isAutoRepeat()) {
            // A new key: whatever repeated before stops, as the platform's own repeat does.
            stopRepeat();
            // The unrepeated list is compared with XKB keycodes, so for the other kinds 0 rules
            // out repeats made here.
            const quint32 code = m_kind == NativeKeys::XkbKeycode ? key.nativeScanCode() : 0;
            if (vk != 0 && code != 0 && m_repeat.delayMs > 0 && m_repeat.intervalMs > 0 &&
                std::find(m_repeat.unrepeated.begin(), m_repeat.unrepeated.end(), code) !=
                    m_repeat.unrepeated.end()) {
                m_repeating = code;
                m_repeatingKey = vk;
                m_repeatTimer.setInterval(m_repeat.delayMs);
                m_repeatTimer.setEnabled(true);
            }
        }
        // Comes after arming the timer, so if the handler hides the window, the Hide event can
        // still end the new repeat.
        m_handler(vk);
        break;
    }
    case QEvent::KeyRelease:
        // Releasing some other key leaves the repeat running; only the key that started it ends
        // it.
        if (m_repeating != 0 && static_cast<QKeyEvent*>(event)->nativeScanCode() == m_repeating)
            stopRepeat();
        break;
    // The release may go to another window after this, so waiting for it could leave the key
    // repeating without end.
    case QEvent::FocusOut:
    case QEvent::Hide:
        stopRepeat();
        break;
    default:
        break;
    }
    // The base filter returns false, so the watched object still receives the event.
    return QObject::eventFilter(watched, event);
}

void KeyPreview::repeatTick() {
    // The first tick came after the longer delay; later ones follow at the interval. With 500 ms
    // and 30 ms, key-downs are reported at 0, 500, 530 and 560 ms.
    m_repeatTimer.setInterval(m_repeat.intervalMs);
    m_handler(m_repeatingKey);
}

// Also called when nothing repeats, as on each new key-down, so it must work from the idle state
// too.
void KeyPreview::stopRepeat() {
    m_repeatTimer.setEnabled(false);
    m_repeating = 0;
    m_repeatingKey = 0;
}
