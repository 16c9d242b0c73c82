#pragma once

#include "AtspiTree.h"

#include <cstddef>
#include <map>
#include <utility>

namespace karvo::linux_desktop {

// Where an element sits: the browser's box it is in, or the web document above it. A run
// asks this of the focused element after every key, and climbing costs a call per level, so
// every element found below a document with no box between is remembered with that
// document: the next climb (the next input of the same table) stops at the first element met
// before. Loop thread only.
class PageAncestry {
public:
    // Beyond this many remembered elements the memory starts again.
    static constexpr std::size_t mostRemembered = 2048;

    struct Place {
        Accessible dialog;   // an alert or dialog around the element, below any document
        Accessible document; // else the web document holding it (or the element itself)
    };
    // Neither when the climb reaches the window or application first, or cannot read on.
    Place placeOf(AtspiAccessible* object);

    // A document that went (a reload): what was remembered with it no longer holds.
    void forget(AtspiAccessible* document);

private:
    // Retained keys and documents, so a pointer is never reused for another element.
    struct Known {
        Accessible element;
        Accessible document;
    };
    std::map<AtspiAccessible*, Known> known_;
};

} // namespace karvo::linux_desktop
