/*
 * Ties a GObject reference to an element's lifetime and sends its release to the loop thread while
 * that loop runs.
 */
#include "AtspiElement.h"

#include "AtspiLoop.h"

#include <atspi/atspi.h>

namespace karvo::linux_desktop {

AtspiElement::AtspiElement(std::shared_ptr<AtspiLoop> loop, AtspiAccessible* object)
    : loop_(std::move(loop)), object_(object) {}

AtspiElement::~AtspiElement() {
    if (!object_)
        return;
    if (loop_ && loop_->running() && !loop_->onLoopThread()) {
        // Captures the pointer rather than this, which is gone by the time the posted task runs.
        loop_->post([object = object_] { g_object_unref(object); });
        return;
    }
    // On the loop thread, or after it stopped: nothing else touches libatspi.
    g_object_unref(object_);
}

AXElement AtspiElement::wrap(const std::shared_ptr<AtspiLoop>& loop, AtspiAccessible* object) {
    if (!object)
        return {};
    // The constructor adopts a reference, so the borrowed object gets an extra one here.
    return AXElement(
        std::make_shared<AtspiElement>(loop, static_cast<AtspiAccessible*>(g_object_ref(object))));
}

AtspiAccessible* AtspiElement::objectOf(const AXElement& element) {
    auto* impl = element.as<AtspiElement>();
    return impl ? impl->object() : nullptr;
}

} // namespace karvo::linux_desktop
