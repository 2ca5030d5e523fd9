#include "platform/win/keyboard.h"
#include "platform/win/keyhook.h"

#include <QWindow>

namespace {

// Windows repeats every held key itself, Shift and Alt too.
class WindowsKeyboard : public Keyboard {
public:
    ~WindowsKeyboard() override { keyhook::remove(); }
    void grab(QWindow& window) override { keyhook::install(window.winId()); }
    void release() override { keyhook::remove(); }
    KeyRepeat repeat() override { return {}; }
};

} // namespace

std::unique_ptr<Keyboard> openWindowsKeyboard() {
    return std::make_unique<WindowsKeyboard>();
}
