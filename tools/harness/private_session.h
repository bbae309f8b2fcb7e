// SPDX-License-Identifier: MIT
// A private D-Bus session for a compositor the harness runs: a dbus-daemon of the test's own,
// listening in the test's runtime folder, and the harness's GDBus connection to it, through which
// it calls methods, sends calls without waiting, reads properties, hears signals and serves an
// object of its own. A second daemon of the same kind may stand in for the system bus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "harness/process.h"

namespace harness {

struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
// A GVariant owned here.
using Variant = std::unique_ptr<GVariant, VariantUnref>;

enum class BusKind {
    // Finds the services the machine's session buses start on demand (dconf, a shell's helpers),
    // as a desktop session's bus does.
    session,
    // A session bus that starts nothing: only what connects to it is on it.
    isolated_session,
    // Stands in for the machine's system bus: nothing on it but what connects to it.
    system,
};

// A dbus-daemon listening on the socket `socket_path`, its configuration written beside it. Any
// user may connect to it and own names on it: the compositor may run as another user than the
// harness. Services it starts get `environment`, as a session's bus gives them the session's.
class BusDaemon {
public:
    // As an unprivileged user when `unprivileged` and the harness is root (as_unprivileged_user),
    // the socket's folder given to that user. Throws when it does not start listening.
    BusDaemon(const std::string &socket_path, BusKind kind, const EnvironmentChanges &environment,
              bool unprivileged = false);
    ~BusDaemon();
    BusDaemon(const BusDaemon &) = delete;
    BusDaemon &operator=(const BusDaemon &) = delete;

    // As DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS take it.
    const std::string &address() const { return address_; }
    void stop();

private:
    std::string address_;
    std::unique_ptr<Process> daemon_;
};

// A call to an object the harness serves: given the method's name and parameters, it returns the
// reply's (a floating GVariant, or null for none); what it throws goes back as a D-Bus error.
using MethodHandler = std::function<GVariant *(const std::string &method, GVariant *parameters)>;

// The session: its bus, and the harness's connection to it; the signals it subscribes to and the
// calls to the object it serves are handled in pump(). Calls that fail throw, with D-Bus's message.
class PrivateSession {
public:
    // A bus of the kind, session or isolated_session; as BusDaemon takes the rest.
    PrivateSession(const std::string &socket_path, const EnvironmentChanges &environment,
                   BusKind kind = BusKind::session, bool unprivileged = false);
    ~PrivateSession();
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    const std::string &address() const { return bus_.address(); }

    // Calls the method, the parameters a floating GVariant (or null) that it takes; the reply, of
    // the type.
    Variant call(const char *destination, const std::string &path, const char *interface, const char *method,
                 GVariant *parameters = nullptr, const char *reply_type = "()");
    // Sends the call without waiting for its reply, so that calls sent one after another reach the
    // service together; the parameters as call() takes them.
    void send(const char *destination, const std::string &path, const char *interface, const char *method,
              GVariant *parameters);
    // A property's value.
    Variant property(const char *destination, const std::string &path, const char *interface, const char *name);
    // Whether any connection owns the name now.
    bool name_has_owner(const char *name);

    // Calls `handle` with the parameters of each such signal from the object, in pump(), until
    // unsubscribed with the number it gives. `handle` must outlive the subscription.
    guint subscribe(const std::string &path, const char *interface, const char *signal,
                    std::function<void(GVariant *)> *handle);
    void unsubscribe(guint subscription);
    // Serves the object at `path`, whose interfaces the introspection XML describes, and owns the
    // name, so that other clients can call it there; each call is given to `handle`, in pump(),
    // until the session stops. `handle` must outlive the session.
    void serve(const char *name, const std::string &path, const char *introspection_xml, MethodHandler *handle);
    // Handles the signals and calls that have come.
    void pump();

    // Closes the connection, then ends the bus.
    void stop();

private:
    BusDaemon bus_;
    GMainContext *context_;
    GDBusConnection *connection_ = nullptr;
    std::vector<guint> subscriptions_;
    std::vector<guint> objects_;
};

} // namespace harness
