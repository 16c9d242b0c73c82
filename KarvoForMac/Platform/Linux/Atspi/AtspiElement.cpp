#include "AtspiElement.h"

#include "AtspiLoop.h"

namespace karvo::linux_desktop {

AtspiElement::AtspiElement(std::shared_ptr<AtspiLoop> loop, GRef<AtspiAccessible> object)
    : loop_(std::move(loop)), object_(std::move(object)) {}

AtspiElement::~AtspiElement() {
    if (object_ && loop_ && loop_->running() && !loop_->onLoopThread()) {
        // The last reference's release reaches into libatspi's object tables.
        loop_->post([object = object_.release()] { g_object_unref(object); });
    }
    // Otherwise on the loop thread, or after it stopped: nothing else touches libatspi.
}

AXElement AtspiElement::wrap(const std::shared_ptr<AtspiLoop>& loop, GRef<AtspiAccessible> object) {
    if (!object)
        return {};
    return AXElement(std::make_shared<AtspiElement>(loop, std::move(object)));
}

AtspiAccessible* AtspiElement::objectOf(const AXElement& element) {
    auto* impl = element.as<AtspiElement>();
    return impl ? impl->object() : nullptr;
}

} // namespace karvo::linux_desktop
