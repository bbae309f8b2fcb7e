// SPDX-License-Identifier: MIT
// Keys and pointer clicks on kwin's seat through its org_kde_kwin_fake_input protocol, driven from
// standard input. kwin takes the keys by their evdev codes and keeps the modifier state itself, as
// for a real keyboard. One line a command, each answered with "ok" once kwin has it:
//   press CODE...    presses the keys, all sent before kwin is asked to handle any
//   release CODE...  releases them
//   click X Y        moves the pointer to X, Y in the layout and clicks the left button there
// "ready" comes first, once kwin has let the tool in. Ends on end of input.
#include <cstring>
#include <sstream>
#include <string>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "line_commands.h"

namespace {

// Version 4 is the first with keys, and has the absolute motion of version 3.
constexpr uint32_t fake_input_version = 4;
// wl_pointer's and wl_keyboard's states.
constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;

void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= fake_input_version)
        *static_cast<org_kde_kwin_fake_input **>(data) = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fake_input_version));
}

void on_global_remove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

constexpr const char *tool = "kwin_fake_input";

int fail(const char *message) { return line_commands::fail(tool, message); }

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return fail("cannot connect to the Wayland display");
    org_kde_kwin_fake_input *input = nullptr;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &input);
    wl_display_roundtrip(display);
    if (!input)
        return fail("the compositor offers no org_kde_kwin_fake_input of version 4");
    // kwin lets any client in when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
    org_kde_kwin_fake_input_authenticate(input, "triangle_rendering tests", "drives the program under test");
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor refused the fake input");
    const int status =
        line_commands::serve(tool, display, [input](const std::string &verb, std::istringstream &words) -> std::string {
            if (verb == "press" || verb == "release") {
                uint32_t code = 0;
                while (words >> code)
                    org_kde_kwin_fake_input_keyboard_key(input, code, verb == "press" ? pressed : released);
            } else if (verb == "click") {
                double x = 0;
                double y = 0;
                if (!(words >> x >> y))
                    return "click needs X and Y";
                org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x),
                                                                wl_fixed_from_double(y));
                org_kde_kwin_fake_input_button(input, BTN_LEFT, pressed);
                org_kde_kwin_fake_input_button(input, BTN_LEFT, released);
            } else {
                return "unknown command";
            }
            return {};
        });
    if (status != 0)
        return status;

    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
