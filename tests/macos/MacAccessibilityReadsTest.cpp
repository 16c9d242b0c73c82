// The accessibility reads of the macOS backend, and the stand-in's own balance check.

#include "MacPlatformFixture.h"

#include <functional>

namespace karvo {
namespace {

using standin::AttributeRead;

// With no application in front the result is absent, and the platform neither builds an element
// for a made-up process nor writes an attribute.
TEST_F(MacPlatformTest, NoFrontmostApplicationCreatesNoElement) {
    standin::setFrontmost(std::nullopt);
    EXPECT_FALSE(platform->frontmostApplication().has_value());
    EXPECT_THAT(standin::applicationsCreated(), IsEmpty());
    EXPECT_THAT(standin::attributeWrites(), IsEmpty());
}

TEST_F(MacPlatformTest, FrontmostApplicationIsTheElementOfItsProcessAndEnhancedAccessibilityIsSwitchedOn) {
    AXElement application = frontApp(777);
    // One element is made, from the process identifier of the application in front.
    EXPECT_THAT(standin::applicationsCreated(), ElementsAre(777));

    platform->enableEnhancedAccessibility(application);
    EXPECT_TRUE(standin::enhancedUserInterface(app));
    // Switching on takes a single write of the Boolean true to the application's own element; no
    // other element is written to.
    EXPECT_THAT(standin::attributeWrites(),
                ElementsAre(standin::AttributeWrite{"browser", "AXEnhancedUserInterface", "kCFBooleanTrue"}));
}

// Each read of the interface: the attribute it asks for, its required type, and whether it
// found something. Every other type, a failed call and a success without value are absent.
enum class Kind { element, string, number, array, boolean };

// One row of the table used below. It reduces reads with different result types to the same
// yes-or-no question, so one loop can feed them the same values.
struct Read {
    const char* name;
    const char* attribute;
    Kind required;
    // True when the read returned a value; for isPageRoot, which has no absent result, true when
    // it said yes.
    std::function<bool(Platform&, const AXElement&)> present;
    // A second type the read accepts. Left empty it equals no Kind, so such a read takes its
    // required type only.
    std::optional<Kind> alsoTaken = std::nullopt;
};

// Builds a value of the wanted type for an attribute. The string is "AXWebArea" because isPageRoot
// looks at the text as well as the type; with another string it would answer no even when given
// the right type.
CFTypeRef valueOf(Kind kind, AXUIElementRef other) {
    switch (kind) {
    case Kind::element:
        return other;
    case Kind::string:
        return standin::string("AXWebArea");
    case Kind::number:
        return standin::integer(1);
    case Kind::array:
        return standin::array({other});
    case Kind::boolean:
        return standin::boolean(true);
    }
    // Not reached for the five kinds above; it gives the function a result on the path after the
    // switch.
    return nullptr;
}

// Crosses seven reads with five value types, then tries each read on a success without a value and
// on three error codes. A value taken as the wrong Core Foundation type would be used through
// calls that do not fit it, so the type must be checked first.
TEST_F(MacPlatformTest, EachReadAsksItsAttributeAndTakesOnlyItsType) {
    const std::vector<Read> reads = {
        {"focusedElement", "AXFocusedUIElement", Kind::element,
         [](Platform& p, const AXElement& e) { return p.focusedElement(e).has_value(); }},
        {"domIdentifier", "AXDOMIdentifier", Kind::string,
         [](Platform& p, const AXElement& e) { return p.domIdentifier(e).has_value(); }},
        {"isPageRoot", "AXRole", Kind::string,
         [](Platform& p, const AXElement& e) { return p.isPageRoot(e); }},
        {"parent", "AXParent", Kind::element,
         [](Platform& p, const AXElement& e) { return p.parent(e).has_value(); }},
        {"children", "AXChildren", Kind::array,
         [](Platform& p, const AXElement& e) { return p.children(e).has_value(); }},
        {"numberValue", "AXValue", Kind::number,
         [](Platform& p, const AXElement& e) { return p.numberValue(e).has_value(); }, Kind::boolean},
        {"textValue", "AXValue", Kind::string,
         [](Platform& p, const AXElement& e) { return p.textValue(e).has_value(); }},
    };
    AXUIElementRef subject = standin::element("subject");
    AXUIElementRef other = standin::element("other");
    AXElement element = reach(subject);
    ASSERT_TRUE(element);

    for (const Read& read : reads) {
        for (Kind kind : {Kind::element, Kind::string, Kind::number, Kind::array, Kind::boolean}) {
            SCOPED_TRACE(std::string(read.name) + " given kind " + std::to_string(static_cast<int>(kind)));
            // Setting a value also lifts an earlier failure. textValue depends on this, since it
            // reads AXValue just after the numberValue round has left that attribute failing.
            standin::setAttribute(subject, read.attribute, valueOf(kind, other));
            // For numberValue this is true for a number and a Boolean and false for the other
            // three types. For textValue, on the same attribute, only the string counts.
            EXPECT_EQ(read.present(*platform, element), kind == read.required || kind == read.alsoTaken);
            // The latest read must be of this attribute on this element, so a result that is right
            // by chance through another attribute does not pass.
            EXPECT_EQ(standin::attributeReads().back(), (AttributeRead{"subject", read.attribute}));
        }
        SCOPED_TRACE(read.name);
        // The call reports success but hands back null. Asking a null reference for its type would
        // crash, so null has to be handled before the type check.
        standin::setAttribute(subject, read.attribute, nullptr);
        EXPECT_FALSE(read.present(*platform, element)) << "success without a value";
        for (AXError code : {kAXErrorCannotComplete, kAXErrorNoValue, kAXErrorAttributeUnsupported}) {
            standin::failAttribute(subject, read.attribute, code);
            EXPECT_FALSE(read.present(*platform, element)) << "error " << code;
        }
    }
}

// The title takes two reads, first the application's focused window and then that window's title,
// and a failure of either makes the whole result absent.
TEST_F(MacPlatformTest, FocusedWindowTitleReadsTheWindowThenItsTitleAndKeepsThaiText) {
    AXElement application = frontApp();
    AXUIElementRef window = standin::element("window");
    // Thai letters, a dash and an emoji need more than one byte each in UTF-8, and the emoji is a
    // surrogate pair in UTF-16, so a careless conversion would cut or change the title.
    const std::string title = "บันทึกผลการประเมินคุณลักษณะอันพึงประสงค์ – Chromium 😀";
    standin::setAttribute(window, "AXTitle", standin::string(title));
    standin::setAttribute(app, "AXFocusedWindow", window);

    EXPECT_EQ(platform->focusedWindowTitle(application), title);
    // Exactly two reads in this order: the second is made on the window that the first returned.
    EXPECT_THAT(standin::attributeReads(),
                ElementsAre(AttributeRead{"browser", "AXFocusedWindow"}, AttributeRead{"window", "AXTitle"}));

    // A title that is not a string is absent; the number is not turned into text.
    standin::setAttribute(window, "AXTitle", standin::integer(3));
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
    standin::setAttribute(app, "AXFocusedWindow", standin::string("not a window"));
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
    standin::failAttribute(app, "AXFocusedWindow", kAXErrorNoValue);
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
}

TEST_F(MacPlatformTest, StringsComeBackAsUTF8Exactly) {
    AXUIElementRef field = standin::element("field");
    AXElement element = reach(field);
    // The empty string must come back as a present, empty value, not as absent. The Thai text
    // shows why a buffer cannot be sized by character count: its 11 UTF-16 units take 31 bytes in
    // UTF-8, three for each of ten Thai characters and one for the space.
    for (const std::string& text :
         {std::string(), std::string("ctl00_PageContent_rptCharacteristics_ctl03_txtScore1"),
          std::string("ช่องคะแนน ๑"), std::string("𝟙 emoji 😀 and ไทย")}) {
        standin::setAttribute(field, "AXDOMIdentifier", standin::string(text));
        EXPECT_EQ(platform->domIdentifier(element), text);
    }
}

TEST_F(MacPlatformTest, PageRootIsTheWebAreaRoleOnly) {
    AXUIElementRef node = standin::element("node");
    AXElement element = reach(node);
    standin::setAttribute(node, "AXRole", standin::string("AXWebArea"));
    EXPECT_TRUE(platform->isPageRoot(element));
    // The role is compared as a whole and with case: another role, lower case or a trailing space
    // is not the page root.
    for (const char* role : {"AXGroup", "axwebarea", "AXWebArea "}) {
        standin::setAttribute(node, "AXRole", standin::string(role));
        EXPECT_FALSE(platform->isPageRoot(element)) << role;
    }
}

// Sorts elements by role into text entry, the page itself and everything else. "Other" is still an
// answer, given for a role that was read; an element whose role cannot be read gives no kind at
// all.
TEST_F(MacPlatformTest, ElementKindTellsTextFieldsThePageAndTheRest) {
    AXUIElementRef node = standin::element("node");
    AXElement element = reach(node);
    const std::vector<std::pair<const char*, ElementKind>> cases = {
        {"AXTextField", ElementKind::editableText},
        {"AXTextArea", ElementKind::editableText},
        {"AXComboBox", ElementKind::editableText},
        {"AXWebArea", ElementKind::page},
        {"AXButton", ElementKind::other},
        {"AXCheckBox", ElementKind::other},
        {"AXGroup", ElementKind::other},
    };
    for (auto [role, kind] : cases) {
        standin::setAttribute(node, "AXRole", standin::string(role));
        EXPECT_EQ(platform->elementKind(element), kind) << role;
    }
    // An element gone with its page answers kAXErrorInvalidUIElement: nothing is told.
    standin::failAttribute(node, "AXRole", kAXErrorInvalidUIElement);
    // Absent rather than "other", so a caller can tell an element that has vanished from one that
    // is simply not a text field.
    EXPECT_FALSE(platform->elementKind(element).has_value());
}

// The web area above the focus says whether its page is loading; an element outside any
// page, or a web area that does not say, is not loading.
TEST_F(MacPlatformTest, PageLoadingIsReadOnTheWebAreaAboveTheElement) {
    AXUIElementRef area = standin::element("web area");
    AXUIElementRef group = standin::element("group");
    AXUIElementRef field = standin::element("field");
    standin::setAttribute(area, "AXRole", standin::string("AXWebArea"));
    standin::setAttribute(group, "AXRole", standin::string("AXGroup"));
    standin::setAttribute(field, "AXRole", standin::string("AXTextField"));
    // Linking children also sets their parent, which the search needs, as it climbs from the field
    // through the group to the web area.
    standin::setChildren(area, {group});
    standin::setChildren(group, {field});
    AXElement element = reach(field);

    // The web area has neither attribute yet, and silence counts as not loading.
    EXPECT_FALSE(platform->pageLoading(element));
    standin::setAttribute(area, "AXLoaded", standin::boolean(true));
    standin::setAttribute(area, "AXElementBusy", standin::boolean(false));
    EXPECT_FALSE(platform->pageLoading(element));
    // Either sign is enough by itself. Here the page is not loaded though it is not busy; below it
    // is loaded but busy. Only loaded and not busy together read as finished.
    standin::setAttribute(area, "AXLoaded", standin::boolean(false));
    EXPECT_TRUE(platform->pageLoading(element));
    standin::setAttribute(area, "AXLoaded", standin::boolean(true));
    standin::setAttribute(area, "AXElementBusy", standin::boolean(true));
    EXPECT_TRUE(platform->pageLoading(element));
    // The web area is still busy, but the climb now breaks at the group and never gets there. An
    // unreachable page is treated like no page, so the answer is no.
    standin::failAttribute(group, "AXParent", kAXErrorCannotComplete);
    EXPECT_FALSE(platform->pageLoading(element));
}

// Looks for a dialog in two places: a sheet among the children of the focused window, and the
// focused window itself when its subrole says it is a dialog. The result is the text to show the
// user.
TEST_F(MacPlatformTest, PageDialogIsTheFocusedWindowsSheetOrDialogWithItsText) {
    AXElement application = frontApp();
    AXUIElementRef window = standin::element("window");
    AXUIElementRef area = standin::element("web area");
    standin::setAttribute(window, "AXRole", standin::string("AXWindow"));
    standin::setAttribute(window, "AXSubrole", standin::string("AXStandardWindow"));
    standin::setAttribute(area, "AXRole", standin::string("AXWebArea"));
    standin::setChildren(window, {area});
    standin::setAttribute(app, "AXFocusedWindow", window);
    // An ordinary window that holds just the page is no dialog, so the result is absent and not an
    // empty text.
    EXPECT_FALSE(platform->pageDialog(application).has_value());

    // A sheet on the window: its static texts, in order.
    AXUIElementRef sheet = standin::element("sheet");
    AXUIElementRef origin = standin::element("origin");
    AXUIElementRef message = standin::element("message");
    AXUIElementRef ok = standin::element("OK");
    standin::setAttribute(sheet, "AXRole", standin::string("AXSheet"));
    for (AXUIElementRef text : {origin, message})
        standin::setAttribute(text, "AXRole", standin::string("AXStaticText"));
    standin::setAttribute(origin, "AXValue", standin::string("127.0.0.1 บอกว่า"));
    standin::setAttribute(message, "AXValue", standin::string("คะแนนต้องไม่เป็น 0"));
    standin::setAttribute(ok, "AXRole", standin::string("AXButton"));
    standin::setAttribute(ok, "AXTitle", standin::string("OK"));
    // The button is a child of the sheet too, but its title must not end up in the message.
    standin::setChildren(sheet, {origin, message, ok});
    standin::setChildren(window, {area, sheet});
    // The two static texts are joined by one space in child order, and "OK" is left out.
    EXPECT_EQ(platform->pageDialog(application), "127.0.0.1 บอกว่า คะแนนต้องไม่เป็น 0");

    // A window of its own that takes the focus, saying nothing but its description.
    AXUIElementRef box = standin::element("dialog window");
    standin::setAttribute(box, "AXRole", standin::string("AXWindow"));
    standin::setAttribute(box, "AXSubrole", standin::string("AXDialog"));
    // This window has no static texts at all, so its description is the only thing that can supply
    // the message.
    standin::setAttribute(box, "AXDescription", standin::string("ยืนยันการบันทึก?"));
    standin::setAttribute(app, "AXFocusedWindow", box);
    EXPECT_EQ(platform->pageDialog(application), "ยืนยันการบันทึก?");

    // If the focused window cannot be read there is nothing to examine, and the result is absent
    // although the dialog is still set up.
    standin::failAttribute(app, "AXFocusedWindow", kAXErrorCannotComplete);
    EXPECT_FALSE(platform->pageDialog(application).has_value());
}

// A checkbox state may arrive as an integer, a real or a Boolean, and all three must come out as
// the same whole number.
TEST_F(MacPlatformTest, NumberValueIsTheIntegerValue) {
    AXUIElementRef box = standin::element("checkbox");
    AXElement element = reach(box);
    // Fractions are dropped, not rounded: 1.5 gives 1 and 0.99 gives 0. Booleans give 1 and 0, and
    // other integers such as 2 and -1 pass through unchanged, so the caller decides what they
    // mean.
    const std::vector<std::pair<CFTypeRef, std::int64_t>> cases = {
        {standin::integer(1), 1},   {standin::integer(0), 0},    {standin::integer(2), 2},
        {standin::real(1.0), 1},    {standin::real(1.5), 1},     {standin::real(0.99), 0},
        {standin::integer(-1), -1}, {standin::boolean(true), 1}, {standin::boolean(false), 0},
    };
    for (auto [value, expected] : cases) {
        standin::setAttribute(box, "AXValue", value);
        EXPECT_EQ(platform->numberValue(element), expected);
    }
}

// The order matters, since callers walk the page by it, and the returned elements must not depend
// on the array they came from.
TEST_F(MacPlatformTest, ChildrenAreTheElementsInOrderAndOutliveTheirList) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    standin::setAttribute(first, "AXDOMIdentifier", standin::string("a"));
    standin::setAttribute(second, "AXDOMIdentifier", standin::string("b"));
    standin::setAttribute(parent, "AXChildren", standin::array({first, second}));
    AXElement element = reach(parent);

    auto children = platform->children(element);
    // Replaces the list after it was read. An array owns its entries, and taking one out does not
    // retain it, so elements that were not retained one by one could be gone when they are read
    // below.
    standin::setAttribute(parent, "AXChildren", standin::array({}));
    ASSERT_TRUE(children.has_value());
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(platform->domIdentifier(children->at(0)), "a");
    EXPECT_EQ(platform->domIdentifier(children->at(1)), "b");
    // An empty array is a valid answer: present with no elements, unlike a failed read, which is
    // absent.
    EXPECT_THAT(platform->children(element).value(), IsEmpty());
}

// A list holding anything but elements is not a list of elements: absent, like any other
// value of the wrong type, and nothing of it is kept.
TEST_F(MacPlatformTest, ChildrenWithAnEntryOfAnotherTypeAreAbsent) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef child = standin::element("child");
    AXElement element = reach(parent);
    // The casts give the three values one common type, which the braced list needs. The last one
    // is an array that contains a real element, yet it is still not an element itself.
    for (CFTypeRef stranger : {CFTypeRef(standin::string("text node")), CFTypeRef(standin::integer(4)),
                               CFTypeRef(standin::array({child}))}) {
        // The first entry is valid and the second is not, so checking the first alone would let
        // the list through. The element already taken from it must be released again, or the
        // reference count would no longer balance.
        standin::setAttribute(parent, "AXChildren", standin::array({child, stranger}));
        EXPECT_FALSE(platform->children(element).has_value());
    }
}

// Copies of an element each hold their own reference, so dropping one must leave the others
// usable, and a parent must outlive the child it was read from.
TEST_F(MacPlatformTest, ParentAndCopiesOfAnElementShareIt) {
    AXUIElementRef root = standin::element("root");
    AXUIElementRef leaf = standin::element("leaf");
    standin::setChildren(root, {leaf});
    standin::setAttribute(root, "AXRole", standin::string("AXWebArea"));
    std::optional<AXElement> up;
    {
        AXElement copy = reach(leaf);
        AXElement same = copy;
        // Emptying the first copy gives up only its own reference; the next line still reads
        // through the second one.
        copy = AXElement{};
        up = platform->parent(same);
    }
    // Both copies of the leaf are gone here, so the parent lives on its own reference.
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(platform->isPageRoot(*up));
    // The root was given no parent, so climbing further ends with an absent value and not an empty
    // element.
    EXPECT_FALSE(platform->parent(*up).has_value());
}

// After select all the range covers the text, counted in UTF-16 units like the length (a
// character outside the basic plane counts two in both); the caret alone selects nothing.
TEST_F(MacPlatformTest, TextSelectionIsTheSelectedRangeAgainstTheCharacterCount) {
    AXUIElementRef field = standin::element("field");
    // Three characters but four UTF-16 units: one for the Thai digit, two for the emoji and one
    // for the letter. A count in characters would give 3 and never match the range.
    standin::makeTextField(field, "๑😀x");
    AXElement application = frontApp();
    standin::setFocus(app, field);
    AXElement input = platform->focusedElement(application).value_or(AXElement{});
    auto caret = platform->textSelection(input);
    ASSERT_TRUE(caret.has_value());
    EXPECT_EQ(caret->length, 4);
    // The caret stands at the end, so the range starts at 4 and is empty. It touches the end of
    // the text but does not cover it.
    EXPECT_EQ(caret->start, 4);
    EXPECT_FALSE(caret->wholeText());
    EXPECT_THAT(standin::attributeReads(), Contains(AttributeRead{"field", "AXSelectedTextRange"}));

    // macOS lets a process post keys to other applications only when it is trusted for
    // accessibility, so without trust the select all below would prove nothing.
    ASSERT_TRUE(platform->checkTrust(false).trusted);
    platform->postKey(Key::selectAll);
    auto selected = platform->textSelection(input);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->start, 0);
    EXPECT_EQ(selected->end, 4);
    // The range 0 to 4 equals the length of 4. This is how a caller can tell that select all took
    // effect before it replaces the text.
    EXPECT_TRUE(selected->wholeText());

    // A range of another type, a count that is no number, or a failed read: absent.
    standin::setAttribute(field, "AXSelectedTextRange", standin::integer(0));
    EXPECT_FALSE(platform->textSelection(input).has_value());
    // Here the read succeeds without a value, and that is absent too, not an empty selection at 0.
    standin::setAttribute(field, "AXSelectedTextRange", nullptr);
    EXPECT_FALSE(platform->textSelection(input).has_value());
    AXUIElementRef plain = standin::element("plain");
    standin::setAttribute(plain, "AXNumberOfCharacters", standin::string("4"));
    EXPECT_FALSE(platform->textSelection(reach(plain)).has_value());
}

TEST_F(MacPlatformTest, SameElementComparesWhatTwoReferencesStandFor) {
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    AXElement application = frontApp();
    standin::setFocus(app, first);
    // Read twice on purpose: the two results are separate references to one focused field, and
    // they must count as the same element.
    const AXElement before = platform->focusedElement(application).value_or(AXElement{});
    const AXElement again = platform->focusedElement(application).value_or(AXElement{});
    standin::setFocus(app, second);
    const AXElement after = platform->focusedElement(application).value_or(AXElement{});
    EXPECT_EQ(platform->sameElement(before, again), true);
    EXPECT_EQ(platform->sameElement(before, after), false);
    // An empty element cannot be compared, so the answer is unknown. Returning false would claim
    // that the focus had moved.
    EXPECT_EQ(platform->sameElement(before, AXElement{}), std::nullopt);
}

// A hung application must not hold up a run for long. The limit is set on the elements, and a call
// that runs into it counts as a failed read.
TEST_F(MacPlatformTest, EveryApplicationElementAndTheSystemWideOneWaitAtMostOneSecond) {
    platform->checkTrust(false);
    AXUIElementRef field = standin::element("field");
    AXElement application = frontApp();
    standin::setFocus(app, field);
    const auto timeouts = standin::messagingTimeoutsSet();
    EXPECT_THAT(timeouts, Contains(standin::TimeoutSet{"system-wide element", 1.0F}));
    EXPECT_THAT(timeouts, Contains(standin::TimeoutSet{"browser", 1.0F}));
    // Checks the other entries too, so a longer limit set on some further element would fail here.
    for (const auto& set : timeouts) {
        EXPECT_EQ(set.seconds, 1.0F) << set.element;
    }

    standin::hangApplications(true);
    EXPECT_FALSE(platform->focusedElement(application).has_value());
    // The application has to answer for a moment to hand out its focused element. It hangs again
    // afterwards, which shows that the limit also covers elements obtained from the application.
    standin::hangApplications(false);
    AXElement focused = platform->focusedElement(application).value_or(AXElement{});
    standin::hangApplications(true);
    EXPECT_FALSE(platform->domIdentifier(focused).has_value()) << "an element read from the application";
    EXPECT_FALSE(platform->frontWindow().has_value());
    EXPECT_THAT(standin::blockedCalls(), Each(1.0F));
    // One blocked call for each of the three reads made while it hangs: a read gives up after its
    // first timeout and does not try again, so it costs one second at most.
    EXPECT_EQ(standin::blockedCalls().size(), 3u);
}

// Whatever the application had before the run, it has after.
TEST_F(MacPlatformTest, EnhancedUserInterfaceIsOnForTheRunAndPutBackAfter) {
    // The attribute may be missing, off or on before a run, and the three need separate cases: an
    // application that had it on must not find it off afterwards.
    const std::optional<bool> cases[] = {std::nullopt, false, true};
    for (const auto before : cases) {
        SCOPED_TRACE(before ? (*before ? "on before" : "off before") : "absent before");
        AXElement application = frontApp();
        standin::setEnhancedUserInterface(app, before);
        platform->enableEnhancedAccessibility(application);
        // The second call finds the attribute already on. If it recorded that as the earlier
        // state, the restore would leave it on in the first two cases.
        platform->enableEnhancedAccessibility(application); // a second look in the same run
        EXPECT_EQ(standin::enhancedUserInterfaceValue(app), true);

        // Restored through another reference to the same application.
        AXElement again = platform->frontmostApplication().value_or(AXElement{});
        platform->restoreEnhancedAccessibility(again);
        // Missing beforehand counts as off here, so after the restore both cases read false, while
        // the third still reads true.
        EXPECT_EQ(standin::enhancedUserInterface(app), before.value_or(false));
        platform->restoreEnhancedAccessibility(again);
        EXPECT_EQ(standin::enhancedUserInterface(app), before.value_or(false)) << "once only";
    }
}

// The balance check itself must be able to fail.
TEST(MacStandInTest, FinishReportsALeakAndAReleaseTooMany) {
    CFStringRef kept = standin::string("kept");
    CFRetain(kept);
    auto problems = standin::finish();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], ::testing::HasSubstr("leaked: CFString \"kept\""));

    CFStringRef once = standin::string("once");
    CFRelease(once);
    problems = standin::finish();
    // Again exactly one problem: the first finish() cleared its records, so the earlier leak is
    // not reported a second time.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], ::testing::HasSubstr("used after its last release"));
}

} // namespace
} // namespace karvo
