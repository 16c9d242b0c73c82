#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace karvo {

// Owns one CoreFoundation reference and releases it once. adopt() takes a reference from a
// Create/Copy call; retain() takes one of its own on a reference obtained by a Get call.
template <typename Ref>
class CFRef {
public:
    CFRef() = default;
    ~CFRef() { reset(); }

    static CFRef adopt(Ref ref) { return CFRef(ref); }
    static CFRef retain(Ref ref) {
        if (ref != nullptr) {
            CFRetain(ref);
        }
        return CFRef(ref);
    }

    CFRef(const CFRef& other) : ref_(other.ref_) {
        if (ref_ != nullptr) {
            CFRetain(ref_);
        }
    }
    CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    CFRef& operator=(CFRef other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }

    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

    void reset() {
        if (ref_ != nullptr) {
            CFRelease(std::exchange(ref_, nullptr));
        }
    }

    // The slot a Copy call writes its +1 reference into; whatever was held is released first.
    Ref* out() {
        reset();
        return &ref_;
    }

private:
    explicit CFRef(Ref ref) : ref_(ref) {}
    Ref ref_ = nullptr;
};

} // namespace karvo
