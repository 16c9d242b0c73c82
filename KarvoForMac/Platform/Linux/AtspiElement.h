#pragma once

#include "Platform.h"

#include <cstdint>
#include <memory>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

class AtspiLoop;

// An AXElement's AT-SPI object. Holds one reference, released on the loop thread
// (libatspi's object tables are not thread-safe).
class AtspiElement final : public AXElement::Impl {
public:
    // Takes over one reference already held on `object`.
    AtspiElement(std::shared_ptr<AtspiLoop> loop, AtspiAccessible* object);
    ~AtspiElement() override;

    AtspiAccessible* object() const { return object_; }

    // For an application element: the process and the top-level X window it was found by,
    // for reads that fall back to the window when the tree cannot be read.
    std::int64_t pid = 0;
    std::uint64_t window = 0;

    // Wraps an object with a new reference of its own; empty for null. Loop thread only.
    static AXElement wrap(const std::shared_ptr<AtspiLoop>& loop, AtspiAccessible* object);
    // The object behind an element of this backend, or null. Any thread.
    static AtspiAccessible* objectOf(const AXElement& element);

private:
    std::shared_ptr<AtspiLoop> loop_;
    AtspiAccessible* object_;
};

} // namespace karvo::linux_desktop
