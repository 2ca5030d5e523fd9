/*
 * Assembles the Windows platform from its parts: each is created here except the media player,
 * which the caller hands over.
 */
#include "platform/system.h"

#include "platform/win/beeper.h"
#include "platform/win/keyboard.h"
#include "platform/win/priority.h"
#include "platform/win/taskbar.h"

SystemPlatform::SystemPlatform(std::unique_ptr<MediaPlayer> player)
    : m_beeper(std::make_unique<QtBeeper>()), m_player(std::move(player)),
      m_taskBar(openWindowsTaskBar()), m_keyboard(openWindowsKeyboard()),
      m_priority(std::make_unique<WindowsPriority>()) {}
