#include "platform/nofiles.h"

#include <cstdlib>
#include <string>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string home() {
    if (isSet("HOME"))
        return std::getenv("HOME");
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Where libpulse looks for its cookie before it makes one: the environment, the X display's
// root window (a desktop's sound server publishes it there), the files under the home.
bool pulseHasCookie() {
    if (isSet("PULSE_COOKIE"))
        return true;
    const std::string h = home();
    const std::string config =
        isSet("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : h + "/.config";
    for (const std::string& file : {config + "/pulse/cookie", h + "/.config/pulse/cookie",
                                    h + "/.pulse/cookie", h + "/.pulse-cookie"}) {
        if (!h.empty() && exists(file))
            return true;
    }
    if (!isSet("DISPLAY"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool published = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "PULSE_COOKIE";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_get_property_reply_t* value = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr);
            published = value && value->type != XCB_ATOM_NONE;
            std::free(value);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return published;
}

// The sound servers libpulse tries when no runtime folder is set, less the one it would make
// a folder for: a server of the same user found through the link it keeps under the home
// ("MACHINE-runtime"), and the system-wide one.
std::string pulseServersWithoutRuntimeFolder() {
    std::string servers;
    const std::string h = home();
    const std::string config =
        isSet("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : h + "/.config";
    if (DIR* dir = opendir((config + "/pulse").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string tail = "-runtime";
            if (name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                servers += "unix:" + config + "/pulse/" + name + "/native ";
        }
        closedir(dir);
    }
    return servers + "unix:/var/run/pulse/native";
}

} // namespace

void leaveNoFiles() {
    // Without a runtime folder of the user's own (set, a folder, the user's, mode 0700) the
    // toolkit makes "runtime-USER" in the temporary folder: the program, which needs no
    // temporary file, has a temporary folder where nothing can be made.
    struct stat runtime {};
    const bool runtimeSet = isSet("XDG_RUNTIME_DIR");
    if (!runtimeSet || stat(std::getenv("XDG_RUNTIME_DIR"), &runtime) != 0 ||
        !S_ISDIR(runtime.st_mode) || runtime.st_uid != geteuid() ||
        (runtime.st_mode & 07777) != 0700)
        setenv("TMPDIR", "/dev/null", 1);
    // Without one set libpulse makes one under the home to look for the user's sound server
    // in: it is named the servers it would have looked for instead.
    if (!runtimeSet && !isSet("PULSE_SERVER"))
        setenv("PULSE_SERVER", pulseServersWithoutRuntimeFolder().c_str(), 1);
    // Without a cookie libpulse writes a new one under the home; the server, which knows none
    // of it, tells a local client by its user anyway. /dev/zero reads as a cookie and takes
    // nothing.
    if (!pulseHasCookie())
        setenv("PULSE_COOKIE", "/dev/zero", 1);
    // Without a session bus libdbus starts one for the display (dbus-launch): a daemon that
    // stays after the program, and a file under the home. The program starts none: a bus that
    // cannot be reached leaves the screen reader's bridge out, as it would be with no desktop.
    if (!isSet("DBUS_SESSION_BUS_ADDRESS"))
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}
