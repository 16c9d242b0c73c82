/*
 * Climbs from an element through its parents until a dialog, a document, a remembered element, or
 * a window or application ends the search. Only a climb that finds a document is remembered, so
 * elements inside a dialog are climbed again each time.
 */
#include "PageAncestry.h"

#include "AtspiReads.h"

#include <vector>

namespace karvo::linux_desktop {
namespace {

// Deeper than any page nests its inputs; a loop in a broken tree ends here.
constexpr int maxClimb = 256;

} // namespace

PageAncestry::Place PageAncestry::placeOf(AtspiAccessible* object) {
    std::vector<Accessible> climbed;
    Accessible node = Accessible::retain(object);
    Place place;
    for (int level = 0; node && level < maxClimb; ++level) {
        if (const auto known = known_.find(node.get()); known != known_.end()) {
            // A remembered element was stored with no dialog between it and its document, so the
            // rest of the climb can be skipped.
            place.document = known->second.document;
            break;
        }
        const auto role = roleOf(node.get());
        if (role && isDialogRole(*role)) {
            place.dialog = std::move(node);
            return place;
        }
        if (role && isDocumentRole(*role)) {
            place.document = node;
            climbed.push_back(std::move(node));
            break;
        }
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_FRAME)
            return place;
        Accessible parent = parentOf(node.get());
        climbed.push_back(std::move(node));
        node = std::move(parent);
    }
    if (!place.document)
        return place;
    // Cleared before inserting: 2040 remembered plus 10 climbed passes 2048, so only the new 10
    // remain.
    if (known_.size() + climbed.size() > mostRemembered)
        known_.clear();
    for (Accessible& element : climbed) {
        // Read before the move below, which leaves element empty.
        AtspiAccessible* key = element.get();
        known_.emplace(key, Known{std::move(element), place.document});
    }
    return place;
}

void PageAncestry::forget(AtspiAccessible* document) {
    std::erase_if(known_, [document](const auto& entry) { return entry.second.document.get() == document; });
}

} // namespace karvo::linux_desktop
