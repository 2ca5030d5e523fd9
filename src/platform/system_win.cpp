#include "platform/system.h"

#include "platform/beep_qt.h"
#include "platform/keyboard_win.h"
#include "platform/player_mpg123.h"
#include "platform/taskbar_win.h"

SystemPlatform::SystemPlatform()
    : m_beeper(std::make_unique<QtBeeper>()), m_player(std::make_unique<Mpg123Player>()),
      m_taskBar(openWindowsTaskBar()), m_keyboard(openWindowsKeyboard()) {}
