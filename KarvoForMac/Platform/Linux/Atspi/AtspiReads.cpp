/*
 * Reads single facts from an accessible object and keeps "could not be read" apart from a real
 * value. The process id and the states go out as hand-built D-Bus messages with a time limit,
 * addressed through the bus name and path that libatspi stores in the object. Role, name and
 * attributes go through libatspi after its cache mark is cleared, and the selection through the
 * Text interface.
 */
#include "AtspiReads.h"

#include "GRef.h"

#include <dbus/dbus.h>

#include <memory>

namespace karvo::linux_desktop {
namespace {

constexpr int timeoutMs = 1000;

// Drops the message on every early return; null is allowed, since libdbus returns null on failure.
// Build it in place: a copy would unref the same message twice.
struct MessageRef {
    DBusMessage* message;
    ~MessageRef() {
        if (message)
            dbus_message_unref(message);
    }
};

AtspiApplication* applicationOf(AtspiAccessible* object) { return object ? object->parent.app : nullptr; }

} // namespace

std::string busNameOf(AtspiAccessible* object) {
    AtspiApplication* app = applicationOf(object);
    return app && app->bus_name ? std::string(app->bus_name) : std::string();
}

// Asks the bus daemon, not the application, so an application that hangs can still be identified.
std::optional<std::int64_t> processIdOf(AtspiAccessible* object) {
    const std::string name = busNameOf(object);
    DBusConnection* bus = atspi_get_a11y_bus();
    if (name.empty() || !bus)
        return std::nullopt;
    // libatspi's own lookup waits without a limit; ask the bus ourselves.
    MessageRef call{dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID")};
    // libdbus takes the address of a string argument's pointer, hence the named variable.
    const char* nameArg = name.c_str();
    if (!call.message ||
        !dbus_message_append_args(call.message, DBUS_TYPE_STRING, &nameArg, DBUS_TYPE_INVALID))
        return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    MessageRef reply{dbus_connection_send_with_reply_and_block(bus, call.message, timeoutMs, &error)};
    // The error's text is not needed: a null reply already tells of the failure.
    dbus_error_free(&error);
    dbus_uint32_t pid = 0;
    // Fails as well when the reply holds something other than a uint32, so pid is used only after
    // a match.
    if (!reply.message ||
        !dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID))
        return std::nullopt;
    return static_cast<std::int64_t>(pid);
}

std::optional<std::uint64_t> statesOf(AtspiAccessible* object) {
    // libatspi answers a failed state read with an empty set, which would read as "not
    // checked"; asking the application ourselves tells a failure apart.
    AtspiApplication* app = applicationOf(object);
    // A non-null app implies a non-null object, which makes reading object's path after it valid.
    if (!app || !app->bus || !app->bus_name || !object->parent.path)
        return std::nullopt;
    MessageRef call{dbus_message_new_method_call(app->bus_name, object->parent.path,
                                                 "org.a11y.atspi.Accessible", "GetState")};
    if (!call.message)
        return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    MessageRef reply{dbus_connection_send_with_reply_and_block(app->bus, call.message, timeoutMs, &error)};
    dbus_error_free(&error);
    if (!reply.message || dbus_message_get_type(reply.message) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        return std::nullopt;
    DBusMessageIter iter, array;
    if (!dbus_message_iter_init(reply.message, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &array);
    std::uint64_t states = 0;
    // The set arrives as 32-bit words, low word first: bit 3 of the second word becomes bit 3 + 32
    // = 35. A shorter array leaves the remaining bits 0, and further words are ignored.
    for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t bits = 0;
        dbus_message_iter_get_basic(&array, &bits);
        // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
        states |= static_cast<std::uint64_t>(bits) << (32 * word);
        dbus_message_iter_next(&array);
    }
    return states;
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
    forgetCached(object);
    GErrorSlot error;
    const AtspiRole role = atspi_accessible_get_role(object, error.out());
    if (error)
        return std::nullopt;
    return role;
}

// An empty name is a successful answer and comes back as ""; none means an error or a null result.
std::optional<std::string> nameOf(AtspiAccessible* object) {
    forgetCached(object);
    GErrorSlot error;
    GText name(atspi_accessible_get_name(object, error.out()));
    if (error || !name)
        return std::nullopt;
    return std::string(name.get());
}

std::optional<std::string> attributeOf(AtspiAccessible* object, const char* key) {
    forgetCached(object);
    GErrorSlot error;
    GHashTableRef attributes(atspi_accessible_get_attributes(object, error.out()));
    if (!attributes)
        return std::nullopt;
    // The string belongs to the table, so it is copied before the table is released. A missing key
    // and a failed read both give none.
    if (auto* found = static_cast<const char*>(g_hash_table_lookup(attributes.get(), key)))
        return std::string(found);
    return std::nullopt;
}

std::optional<TextSelection> selectionOf(AtspiAccessible* object) {
    // The Text interface's calls go to the application each time; nothing of them is cached.
    auto text = GRef<AtspiText>::adopt(atspi_accessible_get_text_iface(object));
    if (!text)
        return std::nullopt;
    GErrorSlot countError;
    const gint length = atspi_text_get_character_count(text.get(), countError.out());
    if (countError || length < 0)
        return std::nullopt;
    GErrorSlot selectionsError;
    const gint selections = atspi_text_get_n_selections(text.get(), selectionsError.out());
    if (selectionsError || selections < 0)
        return std::nullopt;
    // The caret's own offset is not read: a text of 12 characters gives 12, 12, 12, an empty
    // selection at the end.
    if (selections == 0) // a caret alone
        return TextSelection{length, length, length};
    GErrorSlot rangeError;
    // Index 0 is the first selection; libatspi allocates the range and the caller frees it.
    std::unique_ptr<AtspiRange, GFreeWith<g_free>> range(
        atspi_text_get_selection(text.get(), 0, rangeError.out()));
    if (rangeError || !range)
        return std::nullopt;
    return TextSelection{range->start_offset, range->end_offset, length};
}

} // namespace karvo::linux_desktop
