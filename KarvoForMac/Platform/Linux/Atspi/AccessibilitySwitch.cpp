/*
 * Talks to the session's accessibility service over blocking D-Bus calls to read its switch, turn
 * it on, and learn whether it has a bus address. Each method builds a request for the shared
 * helper, whose empty result stands for any failure. Replies are held by owning references, so
 * early returns release them.
 */
#include "AccessibilitySwitch.h"

#include "GRef.h"

#include <gio/gio.h>

namespace karvo::linux_desktop {
namespace {

constexpr int timeoutMs = 1000;
constexpr const char* service = "org.a11y.Bus";
constexpr const char* path = "/org/a11y/bus";

// None when the bus cannot be reached; the reply otherwise. parameters, a floating
// reference, is always consumed.
GVariantRef call(const char* interface, const char* method, GVariant* parameters,
                 const GVariantType* replyType) {
    // The shared connection lives for the process; g_bus_get_sync hands out a new reference.
    auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        // Without a connection no D-Bus call takes over the floating parameters, so they are sunk
        // and released here.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    return GVariantRef(g_dbus_connection_call_sync(bus.get(), service, path, interface, method, parameters,
                                                   replyType, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
                                                   nullptr));
}

} // namespace

std::optional<bool> AccessibilitySwitch::isEnabled() {
    GVariantRef reply = call("org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply)
        return std::nullopt;
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    // "v" gave a new reference, which value now owns apart from reply.
    GVariantRef value(inner);
    // The "(v)" reply type lets any content through, so the boolean type is checked before
    // reading; another type gives none, not false.
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return std::nullopt;
    return g_variant_get_boolean(value.get()) != FALSE;
}

bool AccessibilitySwitch::switchOn() {
    call("org.freedesktop.DBus.Properties", "Set",
         g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    // The Set reply is dropped, so success rests on this second call, which has its own time
    // limit.
    return isEnabled().value_or(false);
}

bool AccessibilitySwitch::busAnswers() {
    GVariantRef reply = call(service, "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply)
        return false;
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    // address points into reply, which lives until this return is evaluated.
    return address && *address;
}

} // namespace karvo::linux_desktop
