#include "platform/system.h"

#include <QGuiApplication>

#include "platform/linux/beeper.h"
#include "platform/linux/priority.h"
#include "platform/wayland/keyboard.h"
#include "platform/wayland/taskbar.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/taskbar.h"

namespace {

bool onWayland() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

} // namespace

// The desktop is the toolkit's: an X display (XWayland too), or a Wayland compositor.
SystemPlatform::SystemPlatform(std::unique_ptr<MediaPlayer> player)
    : m_beeper(std::make_unique<CanberraBeeper>()), m_player(std::move(player)),
      m_taskBar(onWayland() ? openWaylandTaskBar() : openX11TaskBar()),
      m_keyboard(onWayland() ? openWaylandKeyboard() : openX11Keyboard()),
      m_priority(std::make_unique<LinuxPriority>()) {}
