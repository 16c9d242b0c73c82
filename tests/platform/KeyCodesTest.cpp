// The keys we press, looked up in a compiled US keymap as a desktop compiles it: the X
// fallback keycodes and the evdev codes the Wayland routes send give the keys we mean.
#include "EvdevKeys.h"
#include "KeyMapping.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace karvo::linux_desktop {
namespace {

struct XkbDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

class KeyCodes : public ::testing::Test {
protected:
    void SetUp() override {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        ASSERT_TRUE(context_);
        const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
        keymap_.reset(xkb_keymap_new_from_names(context_.get(), &us, XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_TRUE(keymap_) << "no US keymap (xkb-data)";
        state_.reset(xkb_state_new(keymap_.get()));
    }

    // The keysym an XKB (and X) keycode gives with no modifier held.
    xkb_keysym_t keysymAt(xkb_keycode_t keycode) { return xkb_state_key_get_one_sym(state_.get(), keycode); }

    std::unique_ptr<xkb_context, XkbDeleter> context_;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
    std::unique_ptr<xkb_state, XkbDeleter> state_;
};

TEST_F(KeyCodes, EveryEngineKeyIsTheSameKeyOnXAndOnWayland) {
    const struct {
        Key key;
        xkb_keysym_t keysym;
        bool control;
    } cases[] = {
        {Key::selectAll, XKB_KEY_a, true},
        {Key::paste, XKB_KEY_v, true},
        {Key::tab, XKB_KEY_Tab, false},
        {Key::deleteBackward, XKB_KEY_BackSpace, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        const XKeyStroke x = xKeyStrokeFor(c.key);
        EXPECT_EQ(x.keysym, c.keysym);
        EXPECT_EQ(keysymAt(x.fallbackKeycode), c.keysym) << "the X fallback is another key";
        EXPECT_EQ(x.control, c.control);
        const EvdevStroke evdev = evdevStrokeFor(c.key);
        EXPECT_EQ(keysymAt(xKeycodeOf(evdev.keycode)), c.keysym) << "the evdev code is another key";
        EXPECT_EQ(evdev.control, c.control);
    }
}

TEST_F(KeyCodes, ModifiersAndEscapeAreTheirKeys) {
    EXPECT_EQ(keysymAt(controlFallbackKeycode), XKB_KEY_Control_L);
    EXPECT_EQ(keysymAt(xKeycodeOf(evdev::leftControl)), XKB_KEY_Control_L);
    EXPECT_EQ(keysymAt(xKeycodeOf(evdev::leftShift)), XKB_KEY_Shift_L); // the portal's Shift
    EXPECT_EQ(keysymAt(xKeycodeOf(evdev::escape)), XKB_KEY_Escape);
}

} // namespace
} // namespace karvo::linux_desktop
