#include "keys/keys.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

struct XkbRow {
    quint32 xkb;
    int vk;
};

// XKB keycodes of a PC keyboard: the same whatever layout is active.
constexpr XkbRow xkbRows[] = {
    {9, vk::Escape},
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
    {23, vk::Tab},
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
    {36, vk::Return},
    {37, vk::Control},
    {38, 'A'},
    {39, 'S'},
    {40, 'D'},
    {41, 'F'},
    {42, 'G'},
    {43, 'H'},
    {44, 'J'},
    {45, 'K'},
    {46, 'L'},
    {50, vk::Shift},
    {52, 'Z'},
    {53, 'X'},
    {54, 'C'},
    {55, 'V'},
    {56, 'B'},
    {57, 'N'},
    {58, 'M'},
    {62, vk::Shift},
    {64, vk::Alt},
    {65, vk::Space},
    {79, vk::Numpad0 + 7},
    {80, vk::Numpad0 + 8},
    {81, vk::Numpad0 + 9},
    {83, vk::Numpad0 + 4},
    {84, vk::Numpad0 + 5},
    {85, vk::Numpad0 + 6},
    {87, vk::Numpad0 + 1},
    {88, vk::Numpad0 + 2},
    {89, vk::Numpad0 + 3},
    {90, vk::Numpad0 + 0},
    {104, vk::Return},
    {105, vk::Control},
    {108, vk::Alt},
};

int virtualKeyFromXkbKeycode(quint32 keycode) {
    for (const XkbRow& row : xkbRows) {
        if (row.xkb == keycode)
            return row.vk;
    }
    return 0;
}

// A Windows scan code (set 1, with 0x100 for an extended key) names the same key as the XKB
// keycode eight above it; of the extended keys only these are in the map.
int virtualKeyFromScanCode(quint32 scanCode) {
    switch (scanCode) {
    case 0x11C: // keypad Enter
        return vk::Return;
    case 0x11D: // right Ctrl
        return vk::Control;
    case 0x138: // right Alt (AltGr)
        return vk::Alt;
    default:
        return scanCode < 0x100 ? virtualKeyFromXkbKeycode(scanCode + 8) : 0;
    }
}

int virtualKeyFromWindows(quint32 virtualKey) {
    // Left and right variants report as the common key, as the window's keys expect.
    switch (virtualKey) {
    case vk::LeftShift:
    case vk::RightShift:
        return vk::Shift;
    case vk::LeftControl:
    case vk::RightControl:
        return vk::Control;
    case vk::LeftAlt:
    case vk::RightAlt:
        return vk::Alt;
    default:
        return virtualKey <= 0xFF ? int(virtualKey) : 0;
    }
}

int virtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int digit = key - Qt::Key_0;
        return modifiers.testFlag(Qt::KeypadModifier) ? vk::Numpad0 + digit : '0' + digit;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Control:
        return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return vk::Alt;
    case Qt::Key_Space:
        return vk::Space;
    default:
        return 0;
    }
}

int virtualKey(const QKeyEvent& event, NativeKeys kind) {
    // A native code, when there is one, is the only truth: the typed character and the
    // Qt::Key follow the active layout, the physical key does not.
    switch (kind) {
    case NativeKeys::XkbKeycode:
        if (event.nativeScanCode() != 0)
            return virtualKeyFromXkbKeycode(event.nativeScanCode());
        break;
    case NativeKeys::WindowsScanCode:
        // The virtual-key code follows the layout on some keyboards (Dvorak): only a key sent
        // without a scan code is read by it.
        if (event.nativeScanCode() != 0)
            return virtualKeyFromScanCode(event.nativeScanCode());
        if (event.nativeVirtualKey() != 0)
            return virtualKeyFromWindows(event.nativeVirtualKey());
        break;
    case NativeKeys::None:
        break;
    }
    return virtualKeyFromQtKey(event.key(), event.modifiers());
}

} // namespace

NativeKeys nativeKeysOfPlatform() {
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")))
        return NativeKeys::XkbKeycode;
    if (name == QLatin1String("windows"))
        return NativeKeys::WindowsScanCode;
    return NativeKeys::None;
}

KeyPreview::KeyPreview(NativeKeys kind, Handler handler, Clock& clock, KeyRepeat repeat,
                       QObject* parent)
    : QObject(parent), m_kind(kind), m_handler(std::move(handler)), m_repeat(std::move(repeat)),
      m_repeatTimer(clock) {
    m_repeatTimer.onTick([this] { repeatTick(); });
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        const int vk = virtualKey(key, m_kind);
        if (!key.isAutoRepeat()) {
            // A new key: whatever repeated before stops, as the platform's own repeat does.
            stopRepeat();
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
        m_handler(vk);
        break;
    }
    case QEvent::KeyRelease:
        if (m_repeating != 0 && static_cast<QKeyEvent*>(event)->nativeScanCode() == m_repeating)
            stopRepeat();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        stopRepeat();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyPreview::repeatTick() {
    m_repeatTimer.setInterval(m_repeat.intervalMs);
    m_handler(m_repeatingKey);
}

void KeyPreview::stopRepeat() {
    m_repeatTimer.setEnabled(false);
    m_repeating = 0;
    m_repeatingKey = 0;
}
