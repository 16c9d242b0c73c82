#pragma once

#include "Platform.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>

namespace karvo::linux_desktop {

// Reads of one AT-SPI object that decide something: each clears libatspi's cache of the
// object first or asks the object's application directly, waits at most one second, and
// gives none on any failure. Loop thread only.

// Makes the next read of this one object ask its application again. libatspi's own
// atspi_accessible_clear_cache also walks every cached descendant, and recursed without end
// (overflowing the stack) on a cached tree that had come to hold a cycle, after the desktop's
// consent dialog came and went.
inline void forgetCached(AtspiAccessible* object) {
    if (object)
        object->cached_properties = ATSPI_CACHE_NONE;
}

// The application's D-Bus name on the accessibility bus; empty when unknown.
std::string busNameOf(AtspiAccessible* object);

// The process behind an application's bus name.
std::optional<std::int64_t> processIdOf(AtspiAccessible* object);

// The state bits (AtspiStateType positions) as the application answers them.
std::optional<std::uint64_t> statesOf(AtspiAccessible* object);
inline bool hasState(std::uint64_t states, AtspiStateType state) {
    return (states >> static_cast<unsigned>(state)) & 1u;
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object);
std::optional<std::string> nameOf(AtspiAccessible* object);
std::optional<std::string> attributeOf(AtspiAccessible* object, const char* key);
// The text's first selection against its length, both in characters; none for an object
// without the Text interface.
std::optional<TextSelection> selectionOf(AtspiAccessible* object);

} // namespace karvo::linux_desktop
