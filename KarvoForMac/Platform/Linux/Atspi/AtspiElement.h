#pragma once

#include "GRef.h"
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
    AtspiElement(std::shared_ptr<AtspiLoop> loop, GRef<AtspiAccessible> object);
    ~AtspiElement() override;

    AtspiAccessible* object() const { return object_.get(); }

    // For an application element: the process and the top-level X window it was found by,
    // for reads that fall back to the window when the tree cannot be read.
    std::int64_t pid = 0;
    std::uint64_t window = 0;

    // Wraps an object (sharing the reference); empty for null. Loop thread only.
    static AXElement wrap(const std::shared_ptr<AtspiLoop>& loop, GRef<AtspiAccessible> object);
    // The object behind an element of this backend, or null. Any thread.
    static AtspiAccessible* objectOf(const AXElement& element);

private:
    std::shared_ptr<AtspiLoop> loop_;
    GRef<AtspiAccessible> object_;
};

} // namespace karvo::linux_desktop
