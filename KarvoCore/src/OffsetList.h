#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace karvo {

// A non-decreasing list of offsets in four bytes each. Offsets past 4 GiB keep their low 32 bits in the
// list; the high bits are recorded only where they change, so any size stays exact while texts of
// ordinary size pay nothing for it.
class OffsetList {
public:
    void reserve(std::size_t n) { low_.reserve(n); }

    // Makes the list n offsets, all below 4 GiB, for the caller to write in order through the pointer.
    std::uint32_t* assignBelow4GiB(std::size_t n) {
        highs_.clear();
        high_ = 0;
        low_.assign(n, 0);
        return low_.data();
    }

    // The value must not be below the last one.
    void push_back(std::uint64_t value) {
        if ((value >> 32) != high_) [[unlikely]] {
            high_ = value >> 32;
            highs_.push_back({low_.size(), high_});
        }
        low_.push_back(static_cast<std::uint32_t>(value));
    }

    std::uint64_t operator[](std::size_t i) const {
        if (highs_.empty()) [[likely]]
            return low_[i];
        return highAt(i) << 32 | low_[i];
    }

    std::size_t size() const { return low_.size(); }
    std::size_t memoryBytes() const {
        return low_.capacity() * sizeof(std::uint32_t) + highs_.capacity() * sizeof(HighBits);
    }

    friend bool operator==(const OffsetList&, const OffsetList&) = default;

private:
    struct HighBits {
        std::size_t from; // the first index with these high bits
        std::uint64_t bits;
        friend bool operator==(const HighBits&, const HighBits&) = default;
    };
    std::uint64_t highAt(std::size_t i) const;

    std::vector<std::uint32_t> low_;
    std::vector<HighBits> highs_;
    std::uint64_t high_ = 0;
};

} // namespace karvo
