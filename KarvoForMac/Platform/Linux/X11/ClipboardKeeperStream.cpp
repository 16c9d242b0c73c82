/*
 * Turns a list of clipboard formats into one length-prefixed byte string and reads it back from a
 * descriptor. The reader takes exactly the bytes each length announces, so it needs no end of
 * stream to know it is done, and it checks each length before allocating for it.
 */
#include "ClipboardKeeperStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace karvo::linux_desktop {

namespace {

template <typename T>
void append(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Loops because a pipe or socket may return less than asked; end of stream before size bytes is a
// failure, while size 0 succeeds without reading.
bool readExactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

template <typename T>
std::optional<T> readValue(int fd) {
    T value{};
    if (!readExactly(fd, reinterpret_cast<char*>(&value), sizeof value))
        return std::nullopt;
    return value;
}

} // namespace

// One format of type "text/plain" with data "hi" takes 4 + 4 + 10 + 8 + 2 = 28 bytes.
std::string encodeKeptFormats(const std::vector<KeptFormat>& formats) {
    std::string out;
    append(out, static_cast<std::uint32_t>(formats.size()));
    for (const KeptFormat& format : formats) {
        append(out, static_cast<std::uint32_t>(format.type.size()));
        out += format.type;
        append(out, static_cast<std::uint64_t>(format.data.size()));
        out += format.data;
    }
    return out;
}

std::optional<std::vector<KeptFormat>> readKeptFormats(int fd) {
    const auto count = readValue<std::uint32_t>(fd);
    if (!count || *count > keeperMostFormats)
        return std::nullopt;
    std::vector<KeptFormat> formats;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < *count; ++i) {
        KeptFormat format;
        const auto typeSize = readValue<std::uint32_t>(fd);
        if (!typeSize || *typeSize == 0 || *typeSize > keeperLongestType)
            return std::nullopt;
        format.type.resize(*typeSize);
        if (!readExactly(fd, format.type.data(), format.type.size()))
            return std::nullopt;
        const auto dataSize = readValue<std::uint64_t>(fd);
        // Comparing with what remains, rather than adding first, cannot overflow, as total never
        // exceeds the limit: after 40 MiB, a further format may hold at most 24 MiB.
        if (!dataSize || *dataSize > keeperMostBytes - total)
            return std::nullopt;
        total += *dataSize;
        format.data.resize(static_cast<std::size_t>(*dataSize));
        if (!readExactly(fd, format.data.data(), format.data.size()))
            return std::nullopt;
        formats.push_back(std::move(format));
    }
    return formats;
}

} // namespace karvo::linux_desktop
