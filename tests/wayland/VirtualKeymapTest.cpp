// The keymap our virtual keyboard uploads, compiled as the compositor compiles it.
#include "VirtualKeymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace karvo::linux_desktop::wayland {
namespace {

struct XkbDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

class VirtualKeymapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No include paths: the keymap must stand on its own.
        context_.reset(xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                                      XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
        ASSERT_TRUE(context_);
        const std::string text(virtualKeymapText());
        keymap_.reset(xkb_keymap_new_from_string(context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_TRUE(keymap_) << "the keymap does not compile";
        state_.reset(xkb_state_new(keymap_.get()));
    }

    // The keysym a key gives with the modifiers in mask held.
    xkb_keysym_t keysym(std::uint32_t evdevCode, std::uint32_t mask = 0) {
        xkb_state_update_mask(state_.get(), mask, 0, 0, 0, 0, 0);
        return xkb_state_key_get_one_sym(state_.get(), evdevCode + 8);
    }

    std::unique_ptr<xkb_context, XkbDeleter> context_;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
    std::unique_ptr<xkb_state, XkbDeleter> state_;
};

TEST_F(VirtualKeymapTest, EveryEngineKeyGivesItsKeysym) {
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
        const EvdevStroke stroke = evdevStrokeFor(c.key);
        EXPECT_EQ(keysym(stroke.keycode), c.keysym);
        EXPECT_EQ(stroke.control, c.control);
    }
}

TEST_F(VirtualKeymapTest, ModifierKeysAndMasksAgree) {
    EXPECT_EQ(keysym(evdev::leftControl), XKB_KEY_Control_L);
    EXPECT_EQ(keysym(evdev::leftShift), XKB_KEY_Shift_L);
    EXPECT_EQ(controlMask, 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_CTRL));
    EXPECT_EQ(shiftMask, 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT));
    // Pressing Control sets exactly the mask we state with it.
    xkb_state_update_key(state_.get(), evdev::leftControl + 8, XKB_KEY_DOWN);
    EXPECT_EQ(xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED), controlMask);
    // With Control held, a is still a (the browser's select-all), and Shift gives A.
    EXPECT_EQ(keysym(evdev::a, controlMask), XKB_KEY_a);
    EXPECT_EQ(keysym(evdev::v, shiftMask), XKB_KEY_V);
}

TEST_F(VirtualKeymapTest, EscapeAndBackSpaceKeepTheirUsualCodes) {
    EXPECT_EQ(keysym(evdev::escape), XKB_KEY_Escape);
    EXPECT_EQ(keysym(14), XKB_KEY_BackSpace);
    // No other key is bound: nothing we do not mean can be typed.
    int bound = 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get());
         code <= xkb_keymap_max_keycode(keymap_.get()); ++code)
        bound += xkb_keymap_num_layouts_for_key(keymap_.get(), code) > 0;
    EXPECT_EQ(bound, 7);
}

} // namespace
} // namespace karvo::linux_desktop::wayland
