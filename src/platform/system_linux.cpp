#include "platform/system.h"

#include "noise/tones.h"
#include "platform/beep_canberra.h"
#include "platform/keyboard_x11.h"
#include "platform/player_mpg123.h"
#include "platform/priority_linux.h"
#include "platform/taskbar_x11.h"

// The tones are decoded ahead, on the player's thread, while the operator prepares the run.
SystemPlatform::SystemPlatform()
    : m_beeper(std::make_unique<CanberraBeeper>()),
      m_player(std::make_unique<Mpg123Player>(toneFiles(m_host))), m_taskBar(openX11TaskBar()),
      m_keyboard(openX11Keyboard()), m_priority(std::make_unique<LinuxPriority>()) {}
