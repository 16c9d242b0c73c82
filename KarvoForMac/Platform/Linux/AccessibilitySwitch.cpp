/*
 * Reads and sets the session's IsEnabled accessibility property over D-Bus, and checks that the
 * service can name its bus address. Every method goes through one blocking helper that gives null
 * on failure, which the readers turn into none or false. Nothing is kept between calls.
 */
#include "AccessibilitySwitch.h"

#include <gio/gio.h>

namespace karvo::linux_desktop {
namespace {

constexpr int timeoutMs = 1000;
constexpr const char* service = "org.a11y.Bus";
constexpr const char* path = "/org/a11y/bus";

GDBusConnection* sessionBus() {
    // The shared connection lives for the process; g_bus_get_sync hands out a new reference.
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

GVariant* call(const char* interface, const char* method, GVariant* parameters,
               const GVariantType* replyType) {
    GDBusConnection* bus = sessionBus();
    if (!bus) {
        // A floating reference is normally consumed by the D-Bus call; as none is made here, it
        // must be sunk and released or it would leak.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, replyType,
                                    G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

} // namespace

std::optional<bool> AccessibilitySwitch::isEnabled() {
    GVariant* reply = call("org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply)
        return std::nullopt;
    GVariant* value = nullptr;
    // "v" hands out a new reference to the boxed value, so value and reply each need their own
    // unref.
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> enabled;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        enabled = g_variant_get_boolean(value) != FALSE;
    if (value)
        g_variant_unref(value);
    g_variant_unref(reply);
    return enabled;
}

bool AccessibilitySwitch::switchOn() {
    GVariant* reply =
        call("org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    if (reply)
        g_variant_unref(reply);
    // A failed Set is not told apart above: the read back decides, and no answer counts as off.
    return isEnabled().value_or(false);
}

bool AccessibilitySwitch::busAnswers() {
    GVariant* reply = call(service, "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply)
        return false;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    // "&s" borrows the string from reply, so it is tested before the unref.
    const bool known = address && *address;
    g_variant_unref(reply);
    return known;
}

} // namespace karvo::linux_desktop
