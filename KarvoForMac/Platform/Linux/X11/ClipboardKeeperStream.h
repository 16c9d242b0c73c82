#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop {

// What the application hands its clipboard keeper at quit: every format of the teacher's
// copy, by type, byte for byte. On the wire: a count, then per format the type's length and
// the type, the data's length and the data (lengths in host order: both ends are this machine).
struct KeptFormat {
    std::string type;
    std::string data;
};

inline constexpr std::uint32_t keeperMostFormats = 64;
inline constexpr std::uint32_t keeperLongestType = 1024;
inline constexpr std::uint64_t keeperMostBytes = 64u << 20;

std::string encodeKeptFormats(const std::vector<KeptFormat>& formats);

// Reads one handover from fd. Absent on a short read or a count, type or size past the
// limits above (all data together at most keeperMostBytes), or an empty type.
std::optional<std::vector<KeptFormat>> readKeptFormats(int fd);

} // namespace karvo::linux_desktop
