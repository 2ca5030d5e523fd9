#include "platform/system.h"

#include "noise/tones.h"
#include "platform/beep_qt.h"
#include "platform/keyboard_win.h"
#include "platform/player_mpg123.h"
#include "platform/priority_win.h"
#include "platform/taskbar_win.h"

// The tones are decoded ahead, on the player's thread, while the operator prepares the run.
SystemPlatform::SystemPlatform()
    : m_beeper(std::make_unique<QtBeeper>()),
      m_player(std::make_unique<Mpg123Player>(toneFiles(m_host))), m_taskBar(openWindowsTaskBar()),
      m_keyboard(openWindowsKeyboard()), m_priority(std::make_unique<WindowsPriority>()) {}
