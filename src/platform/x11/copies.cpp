#include "platform/x11/copies.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/res.h>

#include "platform/x11/connection.h"

namespace {

// A running copy's window carries this, holding the copy's process id.
constexpr const char* RunningName = "_LAMPOMER_RUNNING";
// On the root window: the windows the copies hid.
constexpr const char* HiddenName = "_LAMPOMER_HIDDEN";
// More windows than any desktop hides.
constexpr std::uint32_t MostHidden = 4096;

// Every copy uses the first screen's root, whichever screen its window is on.
xcb_window_t root(xcb_connection_t* c) {
    const auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    return roots.rem ? roots.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The folder of a program file, "" for none.
std::string folderOf(const std::string& link) {
    char path[4096];
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string file(path, std::size_t(n));
    return file.substr(0, file.find_last_of('/'));
}

// Whether the client that made the window is a copy of the program: a process on this machine
// (the X server tells its id, which no client can choose), of this user, running a program
// file of this program's folder. A marker any other client made, or one from another machine,
// is not a copy's.
bool madeByCopy(xcb_connection_t* c, xcb_window_t window) {
    xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto ids =
        x11::reply(xcb_res_query_client_ids_reply, c, xcb_res_query_client_ids(c, 1, &asked));
    if (!ids)
        return false;
    std::uint32_t pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) == 1)
            pid = *xcb_res_client_id_value_value(it.data);
    }
    struct stat process {};
    const std::string proc = "/proc/" + std::to_string(pid);
    if (pid == 0 || stat(proc.c_str(), &process) != 0 || process.st_uid != geteuid())
        return false;
    const std::string folder = folderOf(proc + "/exe");
    return !folder.empty() && folder == folderOf("/proc/self/exe");
}

} // namespace

copies::Serialized::Serialized(xcb_connection_t* c) : m_c(c) {
    xcb_grab_server(m_c);
}

copies::Serialized::~Serialized() {
    xcb_ungrab_server(m_c);
    xcb_flush(m_c);
}

xcb_window_t copies::join(xcb_connection_t* c) {
    const xcb_atom_t running = x11::atom(c, RunningName);
    const xcb_window_t parent = root(c);
    if (running == XCB_ATOM_NONE || parent == XCB_WINDOW_NONE)
        return 0;
    // Never mapped, and a window manager leaves it alone even if it were.
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    if (!x11::succeeded(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, w, parent, -1, -1, 1,
                                                     1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                                     XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                                                     &overrideRedirect)))
        return 0;
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, running, XCB_ATOM_CARDINAL, 32, 1, &pid);
    return w;
}

void copies::leave(xcb_connection_t* c, xcb_window_t self) {
    if (self != 0)
        x11::succeeded(c, xcb_destroy_window_checked(c, self));
}

bool copies::othersRunning(xcb_connection_t* c, xcb_window_t self) {
    const xcb_atom_t running = x11::atom(c, RunningName);
    const auto tree = x11::reply(xcb_query_tree_reply, c, xcb_query_tree(c, root(c)));
    if (running == XCB_ATOM_NONE || !tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // All questions first, then all answers: one round trip for the whole tree.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(n);
    for (int i = 0; i < n; ++i)
        cookies.push_back(xcb_get_property(c, 0, children[i], running, XCB_ATOM_CARDINAL, 0, 1));
    bool others = false;
    for (int i = 0; i < n; ++i) {
        const auto reply = x11::reply(xcb_get_property_reply, c, cookies[i]);
        if (reply && reply->type == XCB_ATOM_CARDINAL && children[i] != self &&
            madeByCopy(c, children[i]))
            others = true;
    }
    return others;
}

namespace {

std::vector<xcb_window_t> readHidden(xcb_connection_t* c, xcb_atom_t hidden, bool take) {
    std::vector<xcb_window_t> windows;
    const auto reply =
        x11::reply(xcb_get_property_reply, c,
                   xcb_get_property(c, take, root(c), hidden, XCB_ATOM_WINDOW, 0, MostHidden));
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto* listed = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        windows.assign(listed, listed + xcb_get_property_value_length(reply.get()) / 4);
    }
    return windows;
}

} // namespace

void copies::listHidden(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t hidden = x11::atom(c, HiddenName);
    if (hidden == XCB_ATOM_NONE)
        return;
    // Once each: a panel hidden again and again must not grow the list past what is read.
    const std::vector<xcb_window_t> listed = readHidden(c, hidden, false);
    if (std::find(listed.begin(), listed.end(), window) == listed.end())
        xcb_change_property(c, XCB_PROP_MODE_APPEND, root(c), hidden, XCB_ATOM_WINDOW, 32, 1,
                            &window);
}

std::vector<xcb_window_t> copies::takeHidden(xcb_connection_t* c) {
    const xcb_atom_t hidden = x11::atom(c, HiddenName);
    if (hidden == XCB_ATOM_NONE)
        return {};
    return readHidden(c, hidden, true);
}
