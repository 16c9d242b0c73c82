// The keymap our virtual keyboard uploads, compiled as the compositor compiles it.
#include "VirtualKeymap.h"

#include "XkbKeymap.h"

#include <gtest/gtest.h>

#include <string>

namespace karvo::linux_desktop::wayland {
namespace {

class VirtualKeymapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keymap_) << "the keymap does not compile"; }

    // The keysym a key gives with the modifiers in mask held.
    xkb_keysym_t keysym(std::uint32_t evdevCode, std::uint32_t mask = 0) {
        return keymap_.keysym(evdevCode + 8, mask);
    }

    test::XkbKeymap keymap_ = test::XkbKeymap::fromText(std::string(virtualKeymapText()));
};

TEST_F(VirtualKeymapTest, EveryEngineKeyGivesItsKeysym) {
    for (const auto& c : test::engineKeySyms) {
        SCOPED_TRACE(static_cast<int>(c.key));
        const EvdevStroke stroke = evdevStrokeFor(c.key);
        EXPECT_EQ(keysym(stroke.keycode), c.keysym);
        EXPECT_EQ(stroke.control, c.control);
    }
}

TEST_F(VirtualKeymapTest, ModifierKeysAndMasksAgree) {
    EXPECT_EQ(keysym(evdev::leftControl), XKB_KEY_Control_L);
    EXPECT_EQ(keysym(evdev::leftShift), XKB_KEY_Shift_L);
    EXPECT_EQ(controlMask, 1u << xkb_keymap_mod_get_index(keymap_.keymap(), XKB_MOD_NAME_CTRL));
    EXPECT_EQ(shiftMask, 1u << xkb_keymap_mod_get_index(keymap_.keymap(), XKB_MOD_NAME_SHIFT));
    // Pressing Control sets exactly the mask we state with it.
    xkb_state_update_key(keymap_.state(), evdev::leftControl + 8, XKB_KEY_DOWN);
    EXPECT_EQ(xkb_state_serialize_mods(keymap_.state(), XKB_STATE_MODS_DEPRESSED), controlMask);
    // With Control held, a is still a (the browser's select-all), and Shift gives A.
    EXPECT_EQ(keysym(evdev::a, controlMask), XKB_KEY_a);
    EXPECT_EQ(keysym(evdev::v, shiftMask), XKB_KEY_V);
}

TEST_F(VirtualKeymapTest, EscapeAndBackSpaceKeepTheirUsualCodes) {
    EXPECT_EQ(keysym(evdev::escape), XKB_KEY_Escape);
    EXPECT_EQ(keysym(14), XKB_KEY_BackSpace);
    // No other key is bound: nothing we do not mean can be typed.
    int bound = 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.keymap());
         code <= xkb_keymap_max_keycode(keymap_.keymap()); ++code)
        bound += xkb_keymap_num_layouts_for_key(keymap_.keymap(), code) > 0;
    EXPECT_EQ(bound, 7);
}

} // namespace
} // namespace karvo::linux_desktop::wayland
