/*
 * Finds out whether some other X11 client holds the keyboard or the pointer by trying to grab it
 * and reading the server's answer. The constructor loads libxcb and connects; if either fails,
 * connection_ stays null and the queries return early. Each query looks up its functions by name,
 * sends a request, waits for the reply and frees it. A grab that succeeds is undone before the
 * method returns, so the probe does not disturb later grabs.
 */
#include "tests/host/lock/x11_grab_probe.h"

#include <dlfcn.h>
#include <cstdint>
#include <cstdlib>

namespace host_testing {

namespace {

// The few libxcb declarations the probe needs, as the protocol defines them.
struct XcbCookie {
    unsigned int sequence;
};
// Read straight from memory that libxcb allocated, so field order and sizes must stay as they are:
// status is the second byte.
struct XcbGrabReply {
    uint8_t responseType;
    uint8_t status;  // 0 success, 1 already grabbed
    uint16_t sequence;
    uint32_t length;
};
// Only the leading field is declared. That is enough while the struct is read through libxcb's
// pointer; stepping to a next screen or copying one would need the full layout.
struct XcbScreen {
    uint32_t root;
};
// Returned by value, so all three fields must be present even though only data is used.
struct XcbScreenIterator {
    XcbScreen* data;
    int rem;
    int index;
};
struct XcbInternAtomReply {
    uint8_t responseType;
    uint8_t pad;
    uint16_t sequence;
    uint32_t length;
    uint32_t atom;
};
constexpr uint32_t kXcbCurrentTime = 0;
constexpr uint32_t kXcbAtomWindow = 33;
constexpr uint8_t kXcbGrabModeAsync = 1;

// The compiler cannot check F against the real function, so each signature must match libxcb's
// exactly. A missing name gives null.
template <typename F>
F x11Symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

X11GrabProbe::X11GrabProbe() {
    library_ = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    auto connect = x11Symbol<void* (*)(const char*, int*)>(library_, "xcb_connect");
    auto hasError = x11Symbol<int (*)(void*)>(library_, "xcb_connection_has_error");
    auto setup = x11Symbol<const void* (*)(void*)>(library_, "xcb_get_setup");
    auto roots = x11Symbol<XcbScreenIterator (*)(const void*)>(library_, "xcb_setup_roots_iterator");
    if (!connect || !hasError || !setup || !roots) return;
    void* connection = connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error check decides. connection_ is
    // set only after it.
    if (!connection || hasError(connection)) return;
    connection_ = connection;
    // The iterator starts at the first screen, so the queries concern that screen's root window.
    root_ = roots(setup(connection_)).data->root;
}

X11GrabProbe::~X11GrabProbe() {
    // Must come before dlclose, which may unmap the code that disconnects.
    if (connection_) x11Symbol<void (*)(void*)>(library_, "xcb_disconnect")(connection_);
    if (library_) dlclose(library_);
}

std::optional<bool> X11GrabProbe::keyboardHeldElsewhere() {
    if (!connection_) return std::nullopt;
    auto grab =
        x11Symbol<XcbCookie (*)(void*, uint8_t, uint32_t, uint32_t, uint8_t, uint8_t)>(library_, "xcb_grab_keyboard");
    auto reply = x11Symbol<XcbGrabReply* (*)(void*, XcbCookie, void**)>(library_, "xcb_grab_keyboard_reply");
    auto ungrab = x11Symbol<XcbCookie (*)(void*, uint32_t)>(library_, "xcb_ungrab_keyboard");
    auto flush = x11Symbol<int (*)(void*)>(library_, "xcb_flush");
    XcbGrabReply* answer =
        reply(connection_, grab(connection_, 0, root_, kXcbCurrentTime, kXcbGrabModeAsync, kXcbGrabModeAsync), nullptr);
    if (!answer) return std::nullopt;
    // Any status but success counts as held, including a keyboard frozen by another client's grab.
    const bool heldElsewhere = answer->status != 0;
    std::free(answer);
    if (!heldElsewhere) {
        ungrab(connection_, kXcbCurrentTime);
        // The ungrab has no reply to wait for and would otherwise sit in the output buffer,
        // leaving the probe itself holding the keyboard.
        flush(connection_);
    }
    return heldElsewhere;
}

std::optional<bool> X11GrabProbe::pointerHeldElsewhere() {
    if (!connection_) return std::nullopt;
    auto grab =
        x11Symbol<XcbCookie (*)(void*, uint8_t, uint32_t, uint16_t, uint8_t, uint8_t, uint32_t, uint32_t, uint32_t)>(
            library_, "xcb_grab_pointer");
    auto reply = x11Symbol<XcbGrabReply* (*)(void*, XcbCookie, void**)>(library_, "xcb_grab_pointer_reply");
    auto ungrab = x11Symbol<XcbCookie (*)(void*, uint32_t)>(library_, "xcb_ungrab_pointer");
    auto flush = x11Symbol<int (*)(void*)>(library_, "xcb_flush");
    // The zeros ask for no pointer events, no confining window and no cursor change.
    XcbGrabReply* answer =
        reply(connection_, grab(connection_, 0, root_, 0, kXcbGrabModeAsync, kXcbGrabModeAsync, 0, 0, kXcbCurrentTime),
              nullptr);
    if (!answer) return std::nullopt;
    const bool heldElsewhere = answer->status != 0;
    std::free(answer);
    if (!heldElsewhere) {
        ungrab(connection_, kXcbCurrentTime);
        flush(connection_);
    }
    return heldElsewhere;
}

bool X11GrabProbe::windowManagerRunning() {
    if (!connection_) return false;
    auto intern = x11Symbol<XcbCookie (*)(void*, uint8_t, uint16_t, const char*)>(library_, "xcb_intern_atom");
    auto internReply = x11Symbol<XcbInternAtomReply* (*)(void*, XcbCookie, void**)>(library_, "xcb_intern_atom_reply");
    auto property = x11Symbol<XcbCookie (*)(void*, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
        library_, "xcb_get_property");
    auto propertyReply = x11Symbol<void* (*)(void*, XcbCookie, void**)>(library_, "xcb_get_property_reply");
    auto valueLength = x11Symbol<int (*)(const void*)>(library_, "xcb_get_property_value_length");
    if (!intern || !internReply || !property || !propertyReply || !valueLength) return false;
    static constexpr char kCheckAtom[] = "_NET_SUPPORTING_WM_CHECK";
    // The length leaves out the terminating zero: 25 bytes of array, 24 of name. The 0 before it
    // lets the server create the atom if it does not exist yet.
    XcbInternAtomReply* atom =
        internReply(connection_, intern(connection_, 0, uint16_t(sizeof kCheckAtom - 1), kCheckAtom), nullptr);
    if (!atom) return false;
    const uint32_t check = atom->atom;
    std::free(atom);
    void* answer = propertyReply(connection_, property(connection_, 0, root_, check, kXcbAtomWindow, 0, 1), nullptr);
    if (!answer) return false;
    // The value is empty when the property is absent or not of type WINDOW; a window id gives 4
    // bytes.
    const bool running = valueLength(answer) > 0;
    std::free(answer);
    return running;
}

}  // namespace host_testing
