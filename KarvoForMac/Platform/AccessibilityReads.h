#pragma once

#include "AXElement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvo {

// An element as a run must know it before its next key: whether a value may go there.
enum class ElementKind {
    editableText, // an input or text area that takes a value
    page,  // the page itself (its document or body): where a reload or a re-rendered form leaves the focus
    other, // anything else: a button, a checkbox, a link, the address bar
};

// Where an input's selection lies, counted in the platform's own units of the input's text
// (characters in AT-SPI, UTF-16 units in AX); a caret alone selects nothing.
struct TextSelection {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t length = 0; // of the whole text
    // The whole text is selected; an empty input counts as selected (select all has nothing
    // to show there).
    bool wholeText() const { return length == 0 || (start <= 0 && end >= length); }
};

// Other applications as the accessibility API shows them: the application in front, its
// page and the page's elements, and the one switch that makes a browser show its page.
// Every read gives an optional: a failed call, a missing value and a value of the wrong type
// are alike absent.
class AccessibilityReads {
public:
    virtual ~AccessibilityReads() = default;

    // The application in front. Main thread only.
    // Failure: absent.
    virtual std::optional<AXElement> frontmostApplication() = 0;

    // Makes the application expose its page content; restoreEnhancedAccessibility puts back
    // what was there before, once the run no longer needs it.
    // Failure: silent (the page stays as it was; its reads then fail).
    virtual void enableEnhancedAccessibility(const AXElement& app) = 0;
    // Failure: silent.
    virtual void restoreEnhancedAccessibility(const AXElement& app) = 0;
    // At quit, whatever run was current: puts back every application this process changed.
    // Main thread. Failure: silent.
    virtual void restoreAllEnhancedAccessibility() {}

    // Failure: absent (so is an application whose focus is not on any element).
    virtual std::optional<AXElement> focusedElement(const AXElement& app) = 0;
    // The title of the application's focused window. Failure: absent.
    virtual std::optional<std::string> focusedWindowTitle(const AXElement& app) = 0;
    // The element's id in its page's DOM. Failure: absent.
    virtual std::optional<std::string> domIdentifier(const AXElement& element) = 0;
    // True only when the role reads and names the page root (AXWebArea / document-web).
    // Failure: false.
    virtual bool isPageRoot(const AXElement& element) = 0;
    // Failure: absent.
    virtual std::optional<AXElement> parent(const AXElement& element) = 0;
    // Failure: absent (so is a read that yields no list).
    virtual std::optional<std::vector<AXElement>> children(const AXElement& element) = 0;
    // A checkbox's value as an integer (macOS: the AXValue number's integer value;
    // Linux: checked state as 1 or 0). Failure: absent.
    virtual std::optional<std::int64_t> numberValue(const AXElement& element) = 0;
    // An input's text as the page holds it now (an emptied input reads as empty).
    // Failure: absent.
    virtual std::optional<std::string> textValue(const AXElement& element) = 0;
    // The input's selection (the first, where there are several). Failure: absent, as for
    // an element without text.
    virtual std::optional<TextSelection> textSelection(const AXElement& element) = 0;
    // Whether two handles name the same element (the focus read before and after a Tab).
    // Compares handles only: no call to the application. Failure: absent, when this backend
    // cannot tell.
    virtual std::optional<bool> sameElement(const AXElement& a, const AXElement& b) = 0;
    // Failure: absent, when the element's role or states cannot be read (an element gone
    // with its page reads so too).
    virtual std::optional<ElementKind> elementKind(const AXElement& element) = 0;
    // Whether the page holding `element` is loading (busy, or not yet loaded).
    // Failure: false.
    virtual bool pageLoading(const AXElement& element) = 0;
    // The text of an alert, confirm or prompt box that the page has open in the application
    // (the browser's own box, not an element of the page); "" for a box without text.
    // Failure: absent, as when none is open.
    virtual std::optional<std::string> pageDialog(const AXElement& app) = 0;
};

} // namespace karvo
