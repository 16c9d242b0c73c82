#pragma once

#include <memory>

namespace karvo {

// A handle on one accessibility element of another application. Copies share the
// underlying element; each backend keeps its own reference (retain/release,
// ref/unref) inside an Impl that it derives.
class AXElement {
public:
    struct Impl {
        virtual ~Impl() = default;
    };

    AXElement() = default;
    explicit AXElement(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    explicit operator bool() const { return impl_ != nullptr; }
    Impl* impl() const { return impl_.get(); }
    template <typename T>
    T* as() const {
        return dynamic_cast<T*>(impl_.get());
    }

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace karvo
