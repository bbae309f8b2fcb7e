// SPDX-License-Identifier: MIT
// Keys, close requests, resizes and focus changes through Xlib and XTest.
#include "harness/x11_input.h"

#include <map>
#include <stdexcept>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace harness::x11 {

unsigned long keysym_of(Key key)
{
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return XK_a + static_cast<unsigned long>(key - GLFW_KEY_A);
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return XK_0 + static_cast<unsigned long>(key - GLFW_KEY_0);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25)
        return XK_F1 + static_cast<unsigned long>(key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return XK_KP_0 + static_cast<unsigned long>(key - GLFW_KEY_KP_0);
    static const std::map<Key, unsigned long> others = {
        {GLFW_KEY_ESCAPE, XK_Escape},
        {GLFW_KEY_ENTER, XK_Return},
        {GLFW_KEY_SPACE, XK_space},
        {GLFW_KEY_TAB, XK_Tab},
        {GLFW_KEY_BACKSPACE, XK_BackSpace},
        {GLFW_KEY_KP_ENTER, XK_KP_Enter},
        {GLFW_KEY_LEFT_SHIFT, XK_Shift_L},
        {GLFW_KEY_RIGHT_SHIFT, XK_Shift_R},
        {GLFW_KEY_LEFT_CONTROL, XK_Control_L},
        {GLFW_KEY_LEFT_ALT, XK_Alt_L},
        {GLFW_KEY_CAPS_LOCK, XK_Caps_Lock},
        {GLFW_KEY_LEFT, XK_Left},
        {GLFW_KEY_RIGHT, XK_Right},
        {GLFW_KEY_UP, XK_Up},
        {GLFW_KEY_DOWN, XK_Down},
    };
    const auto found = others.find(key);
    if (found == others.end())
        throw std::runtime_error("no X key symbol for GLFW key " + std::to_string(key));
    return found->second;
}

int keycode_of(XConnection *connection, unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(connection, keysym);
    if (code == 0)
        throw std::runtime_error("no key code for key symbol " + std::to_string(keysym));
    return code;
}

std::vector<int> keycodes(XConnection *connection)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(connection, &first, &last);
    std::vector<int> all;
    for (int keycode = first; keycode <= last; ++keycode)
        all.push_back(keycode);
    return all;
}

void send_keycode(XConnection *connection, int keycode, bool press)
{
    XTestFakeKeyEvent(connection, static_cast<unsigned>(keycode), press ? True : False, CurrentTime);
    XSync(connection, False);
}

void press_keycodes_together(XConnection *connection, const std::vector<int> &keycodes)
{
    for (const int keycode : keycodes)
        XTestFakeKeyEvent(connection, static_cast<unsigned>(keycode), True, CurrentTime);
    XSync(connection, False);
}

void request_close(XConnection *connection, XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const WindowMayVanish may_vanish(connection);
    XSendEvent(connection, window, False, NoEventMask, &event);
}

void resize_window(XConnection *connection, XWindow window, int width, int height)
{
    const WindowMayVanish may_vanish(connection);
    XResizeWindow(connection, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void focus_window(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    XSetInputFocus(connection, window, RevertToPointerRoot, CurrentTime);
}

XWindow create_window(XConnection *connection, int width, int height)
{
    const Window window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 700, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(connection, window);
    XSync(connection, False);
    return window;
}

} // namespace harness::x11
