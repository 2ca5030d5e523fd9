/*
 * Reaches the toolkit's X connection through the running application object and wraps a few xcb
 * requests for the rest of the X11 code. Nothing is cached: each lookup asks the application
 * again. Atom requests are all sent before the first reply is read, and a client message is only
 * queued, so the caller has to flush it.
 */
#include "platform/x11/connection.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace {

// The pointer is tested because there may be no application object yet, or no longer.
QNativeInterface::QX11Application* toolkit() {
    auto* app = qGuiApp;
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

xcb_connection_t* x11::connection() {
    auto* x11 = toolkit();
    return x11 ? x11->connection() : nullptr;
}

_XDisplay* x11::display() {
    auto* x11 = toolkit();
    return x11 ? x11->display() : nullptr;
}

std::string x11::displayName() {
    auto* x11 = toolkit();
    Display* display = x11 ? x11->display() : nullptr;
    return display ? XDisplayString(display) : qgetenv("DISPLAY").toStdString();
}

x11::Connection::Connection(const std::string& display)
    : m_c(xcb_connect(display.c_str(), nullptr)) {}

x11::Connection::~Connection() {
    // xcb_connect returns an object even when connecting failed, so this is right whether or not
    // ok() held.
    xcb_disconnect(m_c);
}

bool x11::Connection::ok() const {
    return !xcb_connection_has_error(m_c);
}

std::vector<xcb_atom_t> x11::atoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    // The 0 lets the server create a name it does not know, so XCB_ATOM_NONE means a failed
    // request, not an unused name.
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> found;
    found.reserve(names.size());
    for (const auto cookie : cookies) {
        const auto r = reply(xcb_intern_atom_reply, c, cookie);
        found.push_back(r ? r->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return found;
}

xcb_atom_t x11::atom(xcb_connection_t* c, const char* name) {
    return atoms(c, {name}).front();
}

void x11::sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, xcb_atom_t type,
                     std::initializer_list<std::uint32_t> data) {
    // A sent event is always 32 bytes long.
    union {
        xcb_client_message_event_t message;
        char bytes[32];
    } event{};
    event.message.response_type = XCB_CLIENT_MESSAGE;
    event.message.format = 32;
    event.message.window = w;
    event.message.type = type;
    // The message has room for five 32-bit values, so the list must hold no more.
    int i = 0;
    for (const std::uint32_t value : data)
        event.message.data.data32[i++] = value;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   event.bytes);
}
