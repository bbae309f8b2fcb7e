// SPDX-License-Identifier: MIT
// A mutter plugin for the test harness's private mutter: windows shown at once, without effects,
// on whole pixels of their monitor, and a D-Bus interface on mutter's session bus through which the harness lists its windows with
// their titles and rectangles, focuses, resizes and moves them. Mutter itself has no window list on
// D-Bus or Wayland (gnome-shell's Introspect is gnome-shell's, and running a whole shell to get it
// costs seconds a test); a plugin is mutter's own way to add what a shell adds. Written in C, as
// mutter's plugin interface is: a GObject type registered from a loadable module.
#include <meta/compositor.h>
#include <meta/display.h>
#include <meta/meta-plugin.h>
#include <meta/meta-window-actor.h>
#include <meta/window.h>

#define HARNESS_BUS_NAME "local.TriangleRendering.MutterHarness"
#define HARNESS_OBJECT_PATH "/local/TriangleRendering/MutterHarness"

// Each window: id, title, app_id, its content area (the main surface: libdecor draws its frame in
// subsurfaces around it), its frame (the window geometry, title bar included), and whether it is on
// show. Rectangles in the layout's coordinates.
static const char introspection_xml[] =
    "<node><interface name='" HARNESS_BUS_NAME "'>"
    "<method name='ListWindows'><arg type='a(tssiiiiiiiib)' direction='out'/></method>"
    "<method name='Activate'><arg type='t' direction='in'/></method>"
    "<method name='UnsetFocus'/>"
    "<method name='Resize'><arg type='t' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='i' direction='in'/></method>"
    "<method name='MoveToMonitor'><arg type='t' direction='in'/><arg type='i' direction='in'/></method>"
    "</interface></node>";

typedef struct {
    MetaPlugin parent;
    guint name_id;
    guint object_id;
    GDBusNodeInfo *node;
} HarnessPlugin;

typedef struct {
    MetaPluginClass parent_class;
} HarnessPluginClass;

// mutter's macro defines a class finalizer that takes its class and ignores it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
META_PLUGIN_DECLARE(HarnessPlugin, harness_plugin)
#pragma GCC diagnostic pop

static MetaWindow *find_window(MetaDisplay *display, guint64 id)
{
    MetaWindow *found = NULL;
    GList *windows = meta_display_list_all_windows(display);
    for (GList *item = windows; item; item = item->next)
        if (meta_window_get_id(item->data) == id)
            found = item->data;
    g_list_free(windows);
    return found;
}

static GVariant *list_windows(MetaDisplay *display)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(tssiiiiiiiib)"));
    GList *windows = meta_display_list_all_windows(display);
    for (GList *item = windows; item; item = item->next) {
        MetaWindow *window = item->data;
        if (meta_window_get_window_type(window) != META_WINDOW_NORMAL)
            continue;
        MtkRectangle content;
        MtkRectangle frame;
        meta_window_get_buffer_rect(window, &content);
        meta_window_get_frame_rect(window, &frame);
        const char *title = meta_window_get_title(window);
        const char *app_id = meta_window_get_wm_class(window);
        g_variant_builder_add(&builder, "(tssiiiiiiiib)", meta_window_get_id(window), title ? title : "",
                              app_id ? app_id : "", content.x, content.y, content.width, content.height, frame.x,
                              frame.y, frame.width, frame.height, !meta_window_is_hidden(window));
    }
    g_list_free(windows);
    return g_variant_new("(a(tssiiiiiiiib))", &builder);
}

// How far left and up of a position the content area must start to be on a whole pixel of its
// monitor at any of the scales the harness sets (1, 1.25, 1.5, 1.75, 2): a multiple of four layout
// pixels from the monitor's corner. Mutter centres a window on whole layout pixels, at 1.25 half-way
// between two of the monitor's, which would show it smoothed.
static int off_pixels(int content, int monitor) { return (content - monitor) % 4; }

// The window moved up and left by less than four layout pixels to such a position.
static void align_to_pixels(MetaWindow *window)
{
    MtkRectangle content;
    MtkRectangle frame;
    MtkRectangle monitor;
    meta_window_get_buffer_rect(window, &content);
    meta_window_get_frame_rect(window, &frame);
    meta_display_get_monitor_geometry(meta_window_get_display(window), meta_window_get_monitor(window), &monitor);
    const int dx = off_pixels(content.x, monitor.x);
    const int dy = off_pixels(content.y, monitor.y);
    if (dx != 0 || dy != 0)
        meta_window_move_frame(window, TRUE, frame.x - dx, frame.y - dy);
}

// The frame resized so that the content area gets the size, centred again on its monitor's work
// area, as a window that opens is placed (one that reached past the monitor's edge could not be
// read back whole), its content area on whole pixels.
static void resize(MetaWindow *window, int width, int height)
{
    MtkRectangle content;
    MtkRectangle frame;
    MtkRectangle area;
    MtkRectangle monitor;
    meta_window_get_buffer_rect(window, &content);
    meta_window_get_frame_rect(window, &frame);
    meta_window_get_work_area_current_monitor(window, &area);
    meta_display_get_monitor_geometry(meta_window_get_display(window), meta_window_get_monitor(window), &monitor);
    const int frame_width = width + frame.width - content.width;
    const int frame_height = height + frame.height - content.height;
    const int x = area.x + MAX(0, (area.width - frame_width) / 2);
    const int y = area.y + MAX(0, (area.height - frame_height) / 2);
    meta_window_move_resize_frame(window, TRUE, x - off_pixels(x + content.x - frame.x, monitor.x),
                                  y - off_pixels(y + content.y - frame.y, monitor.y), frame_width, frame_height);
}

static void on_method_call(GDBusConnection *connection, const char *sender, const char *object_path,
                           const char *interface_name, const char *method_name, GVariant *parameters,
                           GDBusMethodInvocation *invocation, gpointer user_data)
{
    (void)connection;
    (void)sender;
    (void)object_path;
    (void)interface_name;
    MetaDisplay *display = meta_plugin_get_display(META_PLUGIN(user_data));
    if (g_strcmp0(method_name, "ListWindows") == 0) {
        g_dbus_method_invocation_return_value(invocation, list_windows(display));
        return;
    }
    if (g_strcmp0(method_name, "UnsetFocus") == 0) {
        meta_display_unset_input_focus(display, meta_display_get_current_time_roundtrip(display));
        g_dbus_method_invocation_return_value(invocation, NULL);
        return;
    }
    guint64 id = 0;
    g_variant_get_child(parameters, 0, "t", &id);
    MetaWindow *window = find_window(display, id);
    if (!window) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no window %" G_GUINT64_FORMAT, id);
        return;
    }
    if (g_strcmp0(method_name, "Activate") == 0) {
        meta_window_activate(window, meta_display_get_current_time_roundtrip(display));
    } else if (g_strcmp0(method_name, "Resize") == 0) {
        gint32 width = 0;
        gint32 height = 0;
        g_variant_get(parameters, "(tii)", &id, &width, &height);
        resize(window, width, height);
    } else if (g_strcmp0(method_name, "MoveToMonitor") == 0) {
        gint32 monitor = 0;
        g_variant_get(parameters, "(ti)", &id, &monitor);
        meta_window_move_to_monitor(window, monitor);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static const GDBusInterfaceVTable interface_vtable = {on_method_call, NULL, NULL, {NULL}};

static void on_bus_acquired(GDBusConnection *connection, const char *name, gpointer user_data)
{
    (void)name;
    HarnessPlugin *self = user_data;
    self->object_id = g_dbus_connection_register_object(connection, HARNESS_OBJECT_PATH, self->node->interfaces[0],
                                                        &interface_vtable, self, NULL, NULL);
}

static void start(MetaPlugin *plugin)
{
    HarnessPlugin *self = (HarnessPlugin *)plugin;
    self->node = g_dbus_node_info_new_for_xml(introspection_xml, NULL);
    self->name_id = g_bus_own_name(G_BUS_TYPE_SESSION, HARNESS_BUS_NAME, G_BUS_NAME_OWNER_FLAGS_NONE,
                                   on_bus_acquired, NULL, NULL, self, NULL);
    MetaDisplay *display = meta_plugin_get_display(plugin);
    clutter_actor_show(CLUTTER_ACTOR(meta_compositor_get_stage(meta_display_get_compositor(display))));
}

// No effects: each is complete at once. A window is shown on whole pixels of its monitor.
static void map(MetaPlugin *plugin, MetaWindowActor *actor)
{
    align_to_pixels(meta_window_actor_get_meta_window(actor));
    meta_plugin_map_completed(plugin, actor);
}
static void destroy(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_destroy_completed(plugin, actor); }
static void minimize(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_minimize_completed(plugin, actor); }
static void unminimize(MetaPlugin *plugin, MetaWindowActor *actor)
{
    meta_plugin_unminimize_completed(plugin, actor);
}

static void size_change(MetaPlugin *plugin, MetaWindowActor *actor, MetaSizeChange which_change,
                        MtkRectangle *old_frame_rect, MtkRectangle *old_buffer_rect)
{
    (void)which_change;
    (void)old_frame_rect;
    (void)old_buffer_rect;
    meta_plugin_size_change_completed(plugin, actor);
}

static void switch_workspace(MetaPlugin *plugin, gint from, gint to, MetaMotionDirection direction)
{
    (void)from;
    (void)to;
    (void)direction;
    meta_plugin_switch_workspace_completed(plugin);
}

// A new monitor configuration is kept without asking anyone.
static void confirm_display_change(MetaPlugin *plugin) { meta_plugin_complete_display_change(plugin, TRUE); }

static void harness_plugin_init(HarnessPlugin *self) { (void)self; }

static void harness_plugin_class_init(HarnessPluginClass *klass)
{
    MetaPluginClass *plugin_class = META_PLUGIN_CLASS(klass);
    plugin_class->start = start;
    plugin_class->map = map;
    plugin_class->destroy = destroy;
    plugin_class->minimize = minimize;
    plugin_class->unminimize = unminimize;
    plugin_class->size_change = size_change;
    plugin_class->switch_workspace = switch_workspace;
    plugin_class->confirm_display_change = confirm_display_change;
}
