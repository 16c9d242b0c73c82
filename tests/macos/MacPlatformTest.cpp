// The macOS backend, called directly, on the stand-in desktop.

#include "MacPlatform.h"
#include "StandInDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace karvo {
namespace {

using standin::AttributeRead;
using standin::KeyEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MacPlatformTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform.reset();
        EXPECT_THAT(standin::finish(), IsEmpty()) << "every retained object must be released";
    }

    // A frontmost application element as the engine gets it.
    AXElement frontApp(pid_t pid = 501) {
        app = standin::application(pid, "browser");
        standin::setFrontmost(pid);
        auto element = platform->frontmostApplication();
        EXPECT_TRUE(element.has_value());
        return element.value_or(AXElement{});
    }

    // An element of the frontmost application, reached as the engine reaches one: its focus.
    AXElement reach(AXUIElementRef target) {
        AXElement application = frontApp();
        standin::setFocus(app, target);
        return platform->focusedElement(application).value_or(AXElement{});
    }

    std::unique_ptr<Platform> platform = makeMacPlatform();
    AXUIElementRef app = nullptr;
};

TEST_F(MacPlatformTest, TrustAsksWithThePromptOptionAndGivesTheSystemsAnswer) {
    standin::setTrusted(false);
    EXPECT_FALSE(platform->checkTrust(true).trusted);
    standin::setTrusted(true);
    EXPECT_TRUE(platform->checkTrust(false).trusted);

    const auto queries = standin::trustQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_TRUE(queries[0].hadOptions);
    EXPECT_EQ(queries[0].prompt, true);
    EXPECT_EQ(queries[1].prompt, false);
}

TEST_F(MacPlatformTest, NoFrontmostApplicationCreatesNoElement) {
    standin::setFrontmost(std::nullopt);
    EXPECT_FALSE(platform->frontmostApplication().has_value());
    EXPECT_THAT(standin::applicationsCreated(), IsEmpty());
    EXPECT_THAT(standin::attributeWrites(), IsEmpty());
}

TEST_F(MacPlatformTest, FrontmostApplicationIsTheElementOfItsProcessAndEnhancedAccessibilityIsSwitchedOn) {
    AXElement application = frontApp(777);
    EXPECT_THAT(standin::applicationsCreated(), ElementsAre(777));

    platform->enableEnhancedAccessibility(application);
    EXPECT_TRUE(standin::enhancedUserInterface(app));
    EXPECT_THAT(standin::attributeWrites(),
                ElementsAre(standin::AttributeWrite{"browser", "AXEnhancedUserInterface", "kCFBooleanTrue"}));
}

// Each read of the interface: the attribute it asks for, its required type, and whether it
// found something. Every other type, a failed call and a success without value are absent.
enum class Kind { element, string, number, array, boolean };

struct Read {
    const char* name;
    const char* attribute;
    Kind required;
    std::function<bool(Platform&, const AXElement&)> present;
};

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
    return nullptr;
}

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
         [](Platform& p, const AXElement& e) { return p.numberValue(e).has_value(); }},
    };
    AXUIElementRef subject = standin::element("subject");
    AXUIElementRef other = standin::element("other");
    AXElement element = reach(subject);
    ASSERT_TRUE(element);

    for (const Read& read : reads) {
        for (Kind kind : {Kind::element, Kind::string, Kind::number, Kind::array, Kind::boolean}) {
            SCOPED_TRACE(std::string(read.name) + " given kind " + std::to_string(static_cast<int>(kind)));
            standin::setAttribute(subject, read.attribute, valueOf(kind, other));
            EXPECT_EQ(read.present(*platform, element), kind == read.required);
            EXPECT_EQ(standin::attributeReads().back(), (AttributeRead{"subject", read.attribute}));
        }
        SCOPED_TRACE(read.name);
        standin::setAttribute(subject, read.attribute, nullptr);
        EXPECT_FALSE(read.present(*platform, element)) << "success without a value";
        for (AXError code : {kAXErrorCannotComplete, kAXErrorNoValue, kAXErrorAttributeUnsupported}) {
            standin::failAttribute(subject, read.attribute, code);
            EXPECT_FALSE(read.present(*platform, element)) << "error " << code;
        }
    }
}

TEST_F(MacPlatformTest, FocusedWindowTitleReadsTheWindowThenItsTitleAndKeepsThaiText) {
    AXElement application = frontApp();
    AXUIElementRef window = standin::element("window");
    const std::string title = "บันทึกผลการประเมินคุณลักษณะอันพึงประสงค์ – Chromium 😀";
    standin::setAttribute(window, "AXTitle", standin::string(title));
    standin::setAttribute(app, "AXFocusedWindow", window);

    EXPECT_EQ(platform->focusedWindowTitle(application), title);
    EXPECT_THAT(standin::attributeReads(),
                ElementsAre(AttributeRead{"browser", "AXFocusedWindow"}, AttributeRead{"window", "AXTitle"}));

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
    for (const char* role : {"AXGroup", "axwebarea", "AXWebArea "}) {
        standin::setAttribute(node, "AXRole", standin::string(role));
        EXPECT_FALSE(platform->isPageRoot(element)) << role;
    }
}

TEST_F(MacPlatformTest, NumberValueIsTheIntegerValue) {
    AXUIElementRef box = standin::element("checkbox");
    AXElement element = reach(box);
    const std::vector<std::pair<CFTypeRef, std::int64_t>> cases = {
        {standin::integer(1), 1},   {standin::integer(0), 0}, {standin::integer(2), 2},
        {standin::real(1.0), 1},    {standin::real(1.5), 1},  {standin::real(0.99), 0},
        {standin::integer(-1), -1},
    };
    for (auto [value, expected] : cases) {
        standin::setAttribute(box, "AXValue", value);
        EXPECT_EQ(platform->numberValue(element), expected);
    }
}

TEST_F(MacPlatformTest, ChildrenAreTheElementsInOrderAndOutliveTheirList) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    standin::setAttribute(first, "AXDOMIdentifier", standin::string("a"));
    standin::setAttribute(second, "AXDOMIdentifier", standin::string("b"));
    standin::setAttribute(parent, "AXChildren", standin::array({first, second}));
    AXElement element = reach(parent);

    auto children = platform->children(element);
    standin::setAttribute(parent, "AXChildren", standin::array({}));
    ASSERT_TRUE(children.has_value());
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(platform->domIdentifier(children->at(0)), "a");
    EXPECT_EQ(platform->domIdentifier(children->at(1)), "b");
    EXPECT_THAT(platform->children(element).value(), IsEmpty());
}

// A list holding anything but elements is not a list of elements: absent, like any other
// value of the wrong type, and nothing of it is kept.
TEST_F(MacPlatformTest, ChildrenWithAnEntryOfAnotherTypeAreAbsent) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef child = standin::element("child");
    AXElement element = reach(parent);
    for (CFTypeRef stranger : {CFTypeRef(standin::string("text node")), CFTypeRef(standin::integer(4)),
                               CFTypeRef(standin::array({child}))}) {
        standin::setAttribute(parent, "AXChildren", standin::array({child, stranger}));
        EXPECT_FALSE(platform->children(element).has_value());
    }
}

TEST_F(MacPlatformTest, ParentAndCopiesOfAnElementShareIt) {
    AXUIElementRef root = standin::element("root");
    AXUIElementRef leaf = standin::element("leaf");
    standin::setChildren(root, {leaf});
    standin::setAttribute(root, "AXRole", standin::string("AXWebArea"));
    std::optional<AXElement> up;
    {
        AXElement copy = reach(leaf);
        AXElement same = copy;
        copy = AXElement{};
        up = platform->parent(same);
    }
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(platform->isPageRoot(*up));
    EXPECT_FALSE(platform->parent(*up).has_value());
}

TEST_F(MacPlatformTest, KeyPressIsDownThenUpWithTheSameFlagsToTheHIDTap) {
    struct Case {
        Key key;
        std::uint16_t code;
        std::uint64_t flags;
    };
    const Case cases[] = {{Key::selectAll, 0, 0x100000},
                          {Key::paste, 9, 0x100000},
                          {Key::tab, 48, 0},
                          {Key::deleteBackward, 51, 0}};
    for (const Case& c : cases) {
        platform->postKey(c.key);
    }
    std::vector<KeyEvent> expected;
    for (const Case& c : cases) {
        expected.push_back({c.code, true, c.flags, kCGHIDEventTap, kCGEventSourceStateCombinedSessionState});
        expected.push_back({c.code, false, c.flags, kCGHIDEventTap, kCGEventSourceStateCombinedSessionState});
    }
    EXPECT_EQ(standin::postedEvents(), expected);
    EXPECT_EQ(standin::postedEvents()[0].flags, 0x100000u);
    EXPECT_EQ(standin::postedEvents()[0].code, 0);
    EXPECT_EQ(standin::postedEvents()[2].code, 9);
    EXPECT_EQ(standin::postedEvents()[4].code, 48);
    EXPECT_EQ(standin::postedEvents()[6].code, 51);
}

TEST_F(MacPlatformTest, KeyPressWithoutSourceIsSkippedAndAnEventNotMadeOnlyItself) {
    standin::failEventSources(true);
    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());

    standin::failEventSources(false);
    standin::failKeyboardEvents(1);
    platform->postKey(Key::paste);
    EXPECT_THAT(standin::postedEvents(), ElementsAre(KeyEvent{9, false, 0x100000, 0, 0}));
}

TEST_F(MacPlatformTest, PastedValuesCarryTheTransientAndConcealedMarkersAndTheUsersTextDoesNot) {
    platform->clearPasteboard();
    platform->writePasteboardString("๘.๕ คะแนน", PasteboardContent::transientValue);
    EXPECT_THAT(standin::pasteboardTypes(),
                ElementsAre("public.utf8-plain-text", "org.nspasteboard.TransientType",
                            "org.nspasteboard.ConcealedType"));
    EXPECT_EQ(platform->pasteboardString(), "๘.๕ คะแนน");

    platform->clearPasteboard();
    platform->writePasteboardString("the teacher's own text", PasteboardContent::userText);
    EXPECT_THAT(standin::pasteboardTypes(), ElementsAre("public.utf8-plain-text"));
    EXPECT_EQ(platform->pasteboardString(), "the teacher's own text");
    EXPECT_THAT(standin::pasteboardLog(),
                ElementsAre("clear", "set public.utf8-plain-text=๘.๕ คะแนน",
                            "set org.nspasteboard.TransientType=", "set org.nspasteboard.ConcealedType=",
                            "clear", "set public.utf8-plain-text=the teacher's own text"));
}

TEST_F(MacPlatformTest, PasteboardWithoutPlainTextReadsAsAbsentAndAFailedWriteAddsNoMarkers) {
    platform->clearPasteboard();
    EXPECT_FALSE(platform->pasteboardString().has_value());

    platform->writePasteboardString(std::string("\xff\xfe"), PasteboardContent::transientValue);
    EXPECT_THAT(standin::pasteboardTypes(), IsEmpty());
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
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], ::testing::HasSubstr("used after its last release"));
}

} // namespace
} // namespace karvo
