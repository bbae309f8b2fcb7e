// SPDX-License-Identifier: MIT
// The private session: dbus-daemon with a configuration of the harness's, and GLib's GDBus.
#include "harness/private_session.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace harness {

namespace {

// Any user may connect, send, receive and own names: the policy of a bus that only the test uses.
std::string bus_config(const std::string &socket_path, BusKind kind)
{
    // An isolated_session takes the type "session" too; only the service directories set it apart,
    // and without them the daemon knows of no service to start. The path goes into the XML as it
    // stands, so it must hold no character that XML or a D-Bus address would need escaped.
    return std::string(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)") +
           (kind == BusKind::system ? "system" : "session") + R"(</type>
  <listen>unix:path=)" +
           socket_path + R"(</listen>
  <auth>EXTERNAL</auth>
)" + (kind == BusKind::session ? "  <standard_session_servicedirs/>\n" : "") +
           R"(  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// The message of a GError, which it frees.
std::string take_message(GError *error)
{
    // The text is copied out before the free. Only this function's copy of the pointer is cleared,
    // so the caller must not touch its own afterwards.
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// A call to an object the harness serves, answered with what its handler returns or throws.
void answer_call(GDBusConnection *, const char *, const char *, const char *, const char *method, GVariant *parameters,
                 GDBusMethodInvocation *invocation, gpointer handle)
{
    // An exception must not unwind through GLib's C frames. The handler runs before anything is
    // returned, so one that throws has sent no reply yet and the error becomes the only one.
    try {
        g_dbus_method_invocation_return_value(invocation, (*static_cast<MethodHandler *>(handle))(method, parameters));
    } catch (const std::exception &failure) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", failure.what());
    }
}

// With no functions for properties, GDBus passes Get and Set calls to answer_call as well, and the
// handler sees them as methods of those names.
const GDBusInterfaceVTable served_object = {answer_call, nullptr, nullptr, {}};

} // namespace

BusDaemon::BusDaemon(const std::string &socket_path, BusKind kind, const EnvironmentChanges &environment,
                     bool unprivileged)
    : address_("unix:path=" + socket_path)
{
    const std::string config = socket_path + ".conf";
    {
        // The inner scope closes the file, so that the configuration is written out before the
        // daemon reads it.
        std::ofstream out(config);
        out << bus_config(socket_path, kind);
        if (!out)
            throw std::runtime_error("cannot write the bus's configuration to " + config);
    }
    // The daemon may run as another user, whom the umask could otherwise keep from reading the
    // file.
    std::filesystem::permissions(config, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    // Without --nofork the daemon could leave the process that Process watches and signals.
    CommandLine command{DBUS_DAEMON_PATH, {"--config-file=" + config, "--nofork", "--nopidfile"}};
    // The daemon creates its socket in this folder, so its user must be able to write there.
    if (unprivileged)
        command = as_unprivileged_user(command, {std::filesystem::path(socket_path).parent_path().string()});
    daemon_ = std::make_unique<Process>(command.path, command.arguments, tool_environment(environment));
    // Ends at the socket's appearance or the daemon's death, whichever comes first; the second
    // running() rejects a daemon that died, even after making the socket.
    const bool listening =
        wait_until([&] { return !daemon_->running() || std::filesystem::exists(socket_path); }) && daemon_->running();
    if (!listening) {
        const std::string error = daemon_->standard_error();
        // The destructor does not run when a constructor throws, so the daemon is ended here.
        daemon_->stop();
        throw std::runtime_error(std::string("dbus-daemon (") + DBUS_DAEMON_PATH + ") did not listen on " +
                                 socket_path + ": " + error);
    }
}

BusDaemon::~BusDaemon() { stop(); }

// May be repeated: Process::stop signals only a daemon still running, so the destructor's call
// after PrivateSession::stop does nothing.
void BusDaemon::stop() { daemon_->stop(); }

PrivateSession::PrivateSession(const std::string &socket_path, const EnvironmentChanges &environment, BusKind kind,
                               bool unprivileged)
    : bus_(socket_path, kind, environment, unprivileged), context_(g_main_context_new())
{
    // The socket is there once the daemon binds it, a moment before it listens.
    GError *error = nullptr;
    // Each attempt clears the error of the one before, since GLib wants it null on entry; after
    // the last failure it stays set for the message below.
    wait_until(
        [&] {
            g_clear_error(&error);
            // A connection made from an address is this object's own, not the shared one
            // g_bus_get_sync gives, so stop() may close it.
            connection_ = g_dbus_connection_new_for_address_sync(
                bus_.address().c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            return connection_ != nullptr;
        },
        20s);
    if (!connection_) {
        // ~PrivateSession will not run after this throw, so the context is released here; bus_ is
        // already built and its own destructor ends the daemon.
        g_main_context_unref(context_);
        throw std::runtime_error("cannot connect to the private session bus " + bus_.address() + ": " +
                                 take_message(error));
    }
}

PrivateSession::~PrivateSession()
{
    // Comes before the unref because stop() still pumps the context.
    stop();
    g_main_context_unref(context_);
}

void PrivateSession::stop()
{
    // A null connection marks a session already stopped, so a second call goes straight to the
    // bus.
    if (connection_) {
        for (const guint id : subscriptions_)
            g_dbus_connection_signal_unsubscribe(connection_, id);
        subscriptions_.clear();
        for (const guint id : objects_)
            g_dbus_connection_unregister_object(connection_, id);
        objects_.clear();
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
        // Dispatches what was queued in the context before the closing, which nothing would
        // otherwise run.
        pump();
    }
    bus_.stop();
}

Variant PrivateSession::call(const char *destination, const std::string &path, const char *interface,
                             const char *method, GVariant *parameters, const char *reply_type)
{
    GError *error = nullptr;
    // Blocks for up to 10 seconds without running context_, so a call to an object this session
    // serves itself would time out: only pump() answers those. A reply of another type than
    // reply_type counts as an error, which lets callers unpack it unchecked.
    GVariant *reply = g_dbus_connection_call_sync(connection_, destination, path.c_str(), interface, method, parameters,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000,
                                                  nullptr, &error);
    if (!reply)
        throw std::runtime_error(std::string(interface) + "." + method + ": " + take_message(error));
    return Variant(reply);
}

void PrivateSession::send(const char *destination, const std::string &path, const char *interface, const char *method,
                          GVariant *parameters)
{
    GDBusMessage *message = g_dbus_message_new_method_call(destination, path.c_str(), interface, method);
    g_dbus_message_set_body(message, parameters);
    // The service's own failure is thus never reported here. These flags leave out NO_AUTO_START,
    // so unlike call() this may start the destination where the bus has service directories.
    g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    GError *error = nullptr;
    const bool sent =
        g_dbus_connection_send_message(connection_, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
    // Our reference is dropped before the result is checked, so both outcomes release it.
    g_object_unref(message);
    if (!sent)
        throw std::runtime_error(std::string(interface) + "." + method + ": " + take_message(error));
}

Variant PrivateSession::property(const char *destination, const std::string &path, const char *interface,
                                 const char *name)
{
    const Variant reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, name), "(v)");
    // Two layers come off: a reply (<uint32 5>,) gives the box <uint32 5>, then the plain uint32
    // 5. Each step returns a new reference, which its Variant owns.
    const Variant boxed(g_variant_get_child_value(reply.get(), 0));
    return Variant(g_variant_get_variant(boxed.get()));
}

bool PrivateSession::name_has_owner(const char *name)
{
    const Variant reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", name), "(b)");
    // g_variant_get writes a gboolean, which is an int, so a bool's address would not do.
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

guint PrivateSession::subscribe(const std::string &path, const char *interface, const char *signal,
                                std::function<void(GVariant *)> *handle)
{
    // GDBus delivers signals to the context that is the thread's default when subscribing; without
    // the push they would go to one that pump() does not run.
    g_main_context_push_thread_default(context_);
    // The null sender matches signals from any connection. Only the pointer to the handler is
    // kept.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, nullptr, interface, signal, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection *, const char *, const char *, const char *, const char *, GVariant *parameters,
           gpointer data) { (*static_cast<std::function<void(GVariant *)> *>(data))(parameters); },
        handle, nullptr));
    g_main_context_pop_thread_default(context_);
    return subscriptions_.back();
}

void PrivateSession::unsubscribe(guint subscription)
{
    g_dbus_connection_signal_unsubscribe(connection_, subscription);
    // The number must be one from subscribe() still in force, as erase needs an element to remove.
    // Taking it out keeps stop() from unsubscribing it again.
    subscriptions_.erase(std::find(subscriptions_.begin(), subscriptions_.end(), subscription));
}

void PrivateSession::serve(const char *name, const std::string &path, const char *introspection_xml,
                           MethodHandler *handle)
{
    GError *error = nullptr;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection_xml, &error);
    if (!node)
        throw std::runtime_error(std::string("the interfaces of ") + name + ": " + take_message(error));
    // Its calls come in the session's own context, as its signals do.
    g_main_context_push_thread_default(context_);
    // The array ends with a null. The first failure stops the loop; interfaces registered before
    // it stay in objects_ for stop() to remove.
    for (GDBusInterfaceInfo **interface = node->interfaces; *interface && !error; ++interface) {
        const guint id = g_dbus_connection_register_object(connection_, path.c_str(), *interface, &served_object,
                                                           handle, nullptr, &error);
        if (id)
            objects_.push_back(id);
    }
    g_main_context_pop_thread_default(context_);
    g_dbus_node_info_unref(node);
    if (error)
        throw std::runtime_error("cannot serve " + path + ": " + take_message(error));

    constexpr guint32 do_not_queue = 4;
    constexpr guint32 primary_owner = 1;
    // The name is requested after the object is registered, so a client that sees the name finds
    // the object there.
    const Variant reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", name, do_not_queue), "(u)");
    guint32 result = 0;
    g_variant_get(reply.get(), "(u)", &result);
    // A name held by another connection gives 3, and one this session already owns gives 4, so
    // each call of serve() needs a new name.
    if (result != primary_owner)
        throw std::runtime_error(std::string("cannot own the name ") + name + " on the private session bus");
}

void PrivateSession::pump()
{
    // FALSE keeps an iteration from waiting: the loop ends once nothing is ready, so callers
    // waiting for a signal must pump repeatedly.
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

} // namespace harness
