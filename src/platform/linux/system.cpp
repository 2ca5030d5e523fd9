#include "platform/system.h"

#include "platform/linux/beeper.h"
#include "platform/linux/priority.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/taskbar.h"

SystemPlatform::SystemPlatform(std::unique_ptr<MediaPlayer> player)
    : m_beeper(std::make_unique<CanberraBeeper>()), m_player(std::move(player)),
      m_taskBar(openX11TaskBar()), m_keyboard(openX11Keyboard()),
      m_priority(std::make_unique<LinuxPriority>()) {}
