#pragma once

// The macOS backend, called directly, on the stand-in desktop: the fixture of its tests,
// which are split by facet (MacAccessibilityReadsTest.cpp, MacKeyboardTest.cpp,
// MacPasteboardTest.cpp).

#include "MacPlatform.h"
#include "StandInDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace karvo {

// The matchers the backend's tests share.
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MacPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { standin::setTrusted(true); }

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

} // namespace karvo
