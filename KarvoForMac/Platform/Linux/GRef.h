#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace karvo::linux_desktop {

// Owns one GObject reference and drops it once: AT-SPI objects and their interfaces, state
// sets, match rules, listeners. adopt() takes a reference a call handed over (a child, an
// interface, a new object); retain() takes one of its own on a borrowed pointer.
template <typename T>
class GRef {
public:
    GRef() = default;
    ~GRef() { reset(); }

    static GRef adopt(T* object) { return GRef(object); }
    static GRef retain(T* object) {
        if (object != nullptr)
            g_object_ref(object);
        return GRef(object);
    }

    GRef(const GRef& other) : object_(other.object_) {
        if (object_ != nullptr)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference to the caller.
    T* release() { return std::exchange(object_, nullptr); }

    void reset() {
        if (object_ != nullptr)
            g_object_unref(std::exchange(object_, nullptr));
    }

private:
    explicit GRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// The error slot of a GLib call; the error, if one was set, is freed with the slot.
class GErrorSlot {
public:
    GErrorSlot() = default;
    ~GErrorSlot() {
        if (error_ != nullptr)
            g_error_free(error_);
    }
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;

    GError** out() { return &error_; }
    // Whether the call failed.
    explicit operator bool() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

// Other GLib values with one owner, freed by their own function.
template <auto Free>
struct GFreeWith {
    template <typename T>
    void operator()(T* value) const {
        Free(value);
    }
};
using GText = std::unique_ptr<gchar, GFreeWith<g_free>>;
using GHashTableRef = std::unique_ptr<GHashTable, GFreeWith<g_hash_table_unref>>;
using GArrayRef = std::unique_ptr<GArray, GFreeWith<g_array_unref>>;
using GVariantRef = std::unique_ptr<GVariant, GFreeWith<g_variant_unref>>;

} // namespace karvo::linux_desktop
