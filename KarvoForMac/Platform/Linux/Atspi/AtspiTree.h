#pragma once

#include "GRef.h"
#include "Platform.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop {

// Reads of an application's accessibility tree, each asked of the application itself (no
// cached answer) and none on any failure. Loop thread only.

using Accessible = GRef<AtspiAccessible>;

inline bool isDocumentRole(AtspiRole role) {
    return role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME;
}
// The roles of a browser's alert, confirm or prompt box.
inline bool isDialogRole(AtspiRole role) { return role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_DIALOG; }

// More children than any element of a page has (a score table's body holds a few hundred).
inline constexpr int maxChildCount = 10000;

// The children in order; none when their count cannot be read or passes maxChildCount. A
// child that cannot be fetched is left out.
std::optional<std::vector<Accessible>> childrenOf(AtspiAccessible* object);
// Their count alone; none when it cannot be read or passes maxChildCount.
std::optional<int> childCountOf(AtspiAccessible* object);

Accessible parentOf(AtspiAccessible* object);

// The applications on the accessibility bus whose process is pid.
std::vector<Accessible> applicationsOfProcess(std::int64_t pid);

// The application's top-level window that is active.
Accessible activeFrameOf(AtspiAccessible* app);

// The focused element below root, searched by the application itself. innermost: where a
// browser still building its tree shows the page's document focused as well as the input
// inside it, the input.
Accessible searchFocused(AtspiAccessible* root, bool innermost = false);
// The same below the application's active frame, or below the application when none is.
Accessible searchFocusedIn(AtspiAccessible* app, bool innermost = false);

// A checkbox-like element's checked state as 1 or 0; none for other roles.
std::optional<std::int64_t> checkedValueOf(AtspiAccessible* object);

// Longer than any field's value that a run writes or reads back.
inline constexpr int maxTextLength = 1 << 20;

// The whole text of an element with the Text interface (an emptied input reads as ""); none
// past maxTextLength characters.
std::optional<std::string> textOf(AtspiAccessible* object);

// What a run may do at an element; none when its role or states cannot be read, or it is
// gone (defunct).
std::optional<ElementKind> kindOf(AtspiAccessible* object);

// The browser's own alert, confirm or prompt box in app, when the focus is not in one
// (see PageAncestry): an active top-level window of app with that role. Null when there is
// none.
Accessible openDialogWindow(AtspiAccessible* app);

// openDialogWindow for a run, which asks after every key: a box comes as a window of its
// own, so while the application's window count stays what it was when the last look found
// none, one count read answers. (A window closing as a box opens between two looks is left
// to the focus, which the box takes.) Loop thread only.
class DialogWindowWatch {
public:
    Accessible openDialogWindow(AtspiAccessible* app);

private:
    Accessible app_;
    int windowsWithoutBox_ = -1; // of app_; -1: look again
};

// What a box says: its description, else the names of the labels inside it, else its name.
std::string dialogText(AtspiAccessible* dialog);

} // namespace karvo::linux_desktop
