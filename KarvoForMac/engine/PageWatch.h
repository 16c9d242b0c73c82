#pragma once

#include "AccessibilityReads.h"

#include <optional>
#include <string>

namespace karvo {

// What the page did under a run, seen where the run already reads after a key.
struct PageChange {
    enum class Kind {
        none,
        moved,        // the focus left the page's inputs for the page itself, or the page is loading
        spoke,        // the browser shows the page's alert, confirm or prompt box
        notTextField, // the focus is on an element that takes no text (a button, a checkbox)
    };
    Kind kind = Kind::none;
    std::string text; // spoke: what the box says

    explicit operator bool() const { return kind != Kind::none; }
    // Whether the run stops for it: a box always (what was typed last may be refused), any
    // other change only when a key would follow.
    bool stopsRun(bool keyFollows) const { return kind == Kind::spoke || (kind != Kind::none && keyFollows); }
};

// Tells whether the page moved or spoke. Each look is a few reads of the focused element;
// a read that fails tells nothing, so it never stops a run on its own.
class PageWatch {
public:
    // `app`: the application whose page the run fills; none sees nothing.
    PageWatch(AccessibilityReads& accessibility, std::optional<AXElement> app)
        : accessibility_(accessibility), app_(std::move(app)) {}

    // After a key, before the next: a box of the page, else a focus on the page itself or a
    // page that is loading. An element that takes no text is left to the caller (a Tab may
    // pass over it).
    PageChange afterKey();
    // After a value read back as something else: a box of the page; else whether the value
    // went nowhere a value goes: `input` (the field written into, when known) gone or no
    // longer a text field, or else the focus on the page itself, gone, or on an element that
    // takes no text. None: the field holds another value.
    PageChange afterMismatch(const std::optional<AXElement>& input = {});

private:
    std::optional<PageChange> dialog();

    AccessibilityReads& accessibility_;
    std::optional<AXElement> app_;
};

} // namespace karvo
