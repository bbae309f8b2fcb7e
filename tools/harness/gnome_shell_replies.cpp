// SPDX-License-Identifier: MIT
// gnome-shell's replies read with GLib's GVariant and nlohmann's JSON parser.
#include "harness/gnome_shell_replies.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "harness/private_session.h"

namespace harness {

namespace {

// Turns three kinds of answer into plain structures: the window list and the monitor state arrive
// as GVariants, the window placements as JSON text. Each GVariant reader first checks the reply's
// whole type against one of the strings below, then takes children by index and unpacks them with
// matching format strings. That check cannot reach the values inside the a{sv} dictionaries, so
// small helpers look those up by key and fall back to a default. The functions share no state and
// can be called in any order.
constexpr const char *windows_type = "(a{ta{sv}})";
constexpr const char *state_type = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";

// Must run before anything is taken out of a reply: the child indexes and format strings used
// later hold only for this type, and GLib treats a mismatch as a programming error, not as a
// failure the caller can handle. A null reply is named "(none)" in the message.
void require_type(GVariant *reply, const char *type, const char *what)
{
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE(type)))
        throw std::runtime_error(std::string(what) + ": a reply of type " +
                                 (reply ? g_variant_get_type_string(reply) : "(none)") + ", not " + type);
}

std::string text_entry(GVariant *dictionary, const char *key)
{
    const char *value = nullptr;
    // With "&s" the text still belongs to the dictionary, so it is copied into the returned
    // string. A key that is absent, or holds another type, gives an empty string.
    return g_variant_lookup(dictionary, key, "&s", &value) ? value : "";
}

int size_entry(GVariant *dictionary, const char *key)
{
    guint32 value = 0;
    // A failed lookup leaves the value as it was, so a key that is absent, or not of type "u",
    // reads as 0.
    g_variant_lookup(dictionary, key, "u", &value);
    return static_cast<int>(value);
}

bool flag_entry(GVariant *dictionary, const char *key)
{
    gboolean value = FALSE;
    g_variant_lookup(dictionary, key, "b", &value);
    return value != FALSE;
}

ShellRectangle rectangle(const nlohmann::json &values)
{
    if (!values.is_array() || values.size() != 4)
        throw std::runtime_error("a rectangle that is not four numbers: " + values.dump());
    return {values[0].get<int>(), values[1].get<int>(), values[2].get<int>(), values[3].get<int>()};
}

} // namespace

std::vector<ShellWindow> introspect_windows(GVariant *reply)
{
    require_type(reply, windows_type, "Introspect.GetWindows");
    std::vector<ShellWindow> windows;
    const Variant list(g_variant_get_child_value(reply, 0));
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
        const Variant entry(g_variant_get_child_value(list.get(), i));
        guint64 id = 0;
        GVariant *properties = nullptr;
        g_variant_get(entry.get(), "{t@a{sv}}", &id, &properties);
        // The "@" in the format hands over a reference to the dictionary, which this holds until
        // the end of the pass; the lookups below go on using the bare pointer.
        const Variant owned(properties);
        ShellWindow window;
        window.id = id;
        window.title = text_entry(properties, "title");
        window.app_id = text_entry(properties, "app-id");
        window.wm_class = text_entry(properties, "wm-class");
        window.frame_width = size_entry(properties, "width");
        window.frame_height = size_entry(properties, "height");
        window.focused = flag_entry(properties, "has-focus");
        window.hidden = flag_entry(properties, "is-hidden");
        windows.push_back(window);
    }
    std::sort(windows.begin(), windows.end(), [](const ShellWindow &a, const ShellWindow &b) { return a.id < b.id; });
    return windows;
}

// Ids as text: a window's id is 64 bits, more than a JavaScript number holds exactly.
const char *const window_placements_script = R"(global.display.list_all_windows().map(w => {
    const c = w.get_buffer_rect(), f = w.get_frame_rect();
    return {id: String(w.get_id()), content: [c.x, c.y, c.width, c.height],
            frame: [f.x, f.y, f.width, f.height]};
}))";

std::vector<WindowPlacement> window_placements(const std::string &json)
{
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception &error) {
        throw std::runtime_error(std::string("the shell's window placements are no JSON: ") + error.what());
    }
    if (!answer.is_array())
        throw std::runtime_error("the shell's window placements are no list: " + json);
    std::vector<WindowPlacement> placements;
    try {
        // A missing key, an id that is no number and a malformed rectangle throw different
        // exceptions, and the handler below turns them into one type. An empty list gives no
        // placements.
        for (const nlohmann::json &entry : answer)
            placements.push_back({std::stoull(entry.at("id").get<std::string>()), rectangle(entry.at("content")),
                                  rectangle(entry.at("frame"))});
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("the shell's window placements cannot be read: ") + error.what());
    }
    return placements;
}

DisplayState display_state(GVariant *reply)
{
    require_type(reply, state_type, "DisplayConfig.GetCurrentState");
    DisplayState state;
    guint32 serial = 0;
    g_variant_get_child(reply, 0, "u", &serial);
    state.serial = serial;

    const Variant properties(g_variant_get_child_value(reply, 3));
    guint32 layout_mode = 0;
    // Both halves must hold: without the property, or with a mode other than 1, the layout does
    // not count as logical.
    state.logical_layout = g_variant_lookup(properties.get(), "layout-mode", "u", &layout_mode) && layout_mode == 1;

    // Monitors are read before logical monitors, since the later pass only fills in entries
    // already made here.
    const Variant monitors(g_variant_get_child_value(reply, 1));
    for (gsize i = 0; i < g_variant_n_children(monitors.get()); ++i) {
        const Variant monitor(g_variant_get_child_value(monitors.get(), i));
        DisplayMonitor found;
        const char *connector = nullptr;
        g_variant_get_child(monitor.get(), 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
        found.connector = connector;
        const Variant modes(g_variant_get_child_value(monitor.get(), 1));
        for (gsize j = 0; j < g_variant_n_children(modes.get()); ++j) {
            const Variant mode(g_variant_get_child_value(modes.get(), j));
            const char *id = nullptr;
            gint32 width = 0;
            gint32 height = 0;
            GVariant *scales = nullptr;
            GVariant *mode_properties = nullptr;
            g_variant_get(mode.get(), "(&siidd@ad@a{sv})", &id, &width, &height, nullptr, nullptr, &scales,
                          &mode_properties);
            const Variant owned_scales(scales);
            const Variant owned_properties(mode_properties);
            // Only the current mode is copied. A monitor without one stays in the list with an
            // empty mode, a size of 0 x 0 and no scales.
            if (!flag_entry(mode_properties, "is-current"))
                continue;
            found.mode = id;
            found.pixel_width = width;
            found.pixel_height = height;
            // The array lies inside scales, which owned_scales keeps alive for this pass only, so
            // its elements are copied into the monitor.
            gsize count = 0;
            const double *values =
                static_cast<const double *>(g_variant_get_fixed_array(scales, &count, sizeof(double)));
            found.supported_scales.assign(values, values + count);
        }
        state.monitors.push_back(found);
    }

    const Variant logical(g_variant_get_child_value(reply, 2));
    for (gsize i = 0; i < g_variant_n_children(logical.get()); ++i) {
        const Variant entry(g_variant_get_child_value(logical.get(), i));
        gint32 x = 0;
        gint32 y = 0;
        double scale = 1;
        gboolean primary = FALSE;
        GVariant *members = nullptr;
        g_variant_get(entry.get(), "(iidub@a(ssss)a{sv})", &x, &y, &scale, nullptr, &primary, &members, nullptr);
        const Variant owned(members);
        for (gsize j = 0; j < g_variant_n_children(members); ++j) {
            const char *connector = nullptr;
            g_variant_get_child(members, j, "(&ssss)", &connector, nullptr, nullptr, nullptr);
            // A logical monitor can have several members, as when screens mirror each other: with
            // two connectors at x 1920 and scale 2, both entries get 1920 and 2. A monitor that no
            // logical monitor names keeps laid_out false.
            for (DisplayMonitor &monitor : state.monitors)
                if (monitor.connector == connector) {
                    monitor.laid_out = true;
                    monitor.x = x;
                    monitor.y = y;
                    monitor.scale = scale;
                    monitor.primary = primary != FALSE;
                }
        }
    }
    std::sort(state.monitors.begin(), state.monitors.end(),
              [](const DisplayMonitor &a, const DisplayMonitor &b) { return a.connector < b.connector; });
    return state;
}

} // namespace harness
