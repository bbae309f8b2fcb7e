// SPDX-License-Identifier: MIT
// A keyboard for a Wayland compositor's seat, driven from standard input: the standard US keymap
// compiled by xkbcommon, keys sent by their evdev codes, the modifier state kept as a real
// keyboard keeps it. One line a command, each answered with "ok" once the compositor has it:
//   press CODE...    presses the keys, all sent before the compositor is asked to handle any
//   release CODE...  releases them
// "ready" comes first, once the seat has the keyboard. Ends on end of input.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "line_commands.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

// xkbcommon numbers keys as X does, evdev's codes plus 8.
constexpr xkb_keycode_t evdev_offset = 8;

struct Globals {
    wl_seat *seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager = nullptr;
};

void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void on_global_remove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

// The standard US layout, whatever XKB_DEFAULT_* says, as text the compositor can map.
std::string us_keymap(xkb_keymap **keymap_out)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return {};
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return {};
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string keymap_text = text ? text : "";
    std::free(text);
    *keymap_out = keymap;
    return keymap_text;
}

// Hands the keymap, with its terminating NUL, to the compositor through a memory file.
bool upload_keymap(zwp_virtual_keyboard_v1 *keyboard, const std::string &text)
{
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t size = text.size() + 1;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, text.c_str() + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    close(fd);
    return true;
}

// Milliseconds on one clock, as the protocol asks of all events of one keyboard.
uint32_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// A key event, followed by the modifier state when the key changed it.
void send_key(zwp_virtual_keyboard_v1 *keyboard, xkb_state *state, uint32_t code, bool press)
{
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code,
                                press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    const auto changed = xkb_state_update_key(state, code + evdev_offset, press ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed &
        (XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED | XKB_STATE_LAYOUT_EFFECTIVE))
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

constexpr const char *tool = "virtual_keyboard";

int fail(const char *message) { return line_commands::fail(tool, message); }

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return fail("cannot connect to the Wayland display");
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager)
        return fail("the compositor offers no seat or no zwp_virtual_keyboard_manager_v1");

    xkb_keymap *keymap = nullptr;
    const std::string keymap_text = us_keymap(&keymap);
    if (keymap_text.empty())
        return fail("xkbcommon cannot compile the US keymap");
    xkb_state *state = xkb_state_new(keymap);
    zwp_virtual_keyboard_v1 *keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    if (!upload_keymap(keyboard, keymap_text))
        return fail("cannot hand the keymap to the compositor");
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor refused the keyboard");
    const int status = line_commands::serve(
        tool, display, [keyboard, state](const std::string &verb, std::istringstream &words) -> std::string {
            if (verb != "press" && verb != "release")
                return "unknown command";
            uint32_t code = 0;
            while (words >> code)
                send_key(keyboard, state, code, verb == "press");
            return {};
        });
    if (status != 0)
        return status;

    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
