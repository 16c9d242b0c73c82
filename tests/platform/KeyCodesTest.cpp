// The keys we press, looked up in a compiled US keymap as a desktop compiles it: the X
// fallback keycodes and the evdev codes the Wayland routes send give the keys we mean.
#include "EvdevKeys.h"
#include "KeyMapping.h"

#include "XkbKeymap.h"

#include <gtest/gtest.h>

namespace karvo::linux_desktop {
namespace {

// gtest builds a fresh fixture for each test, so each one compiles its own keymap and shares no
// state with its neighbours.
class KeyCodes : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so keysymAt is not asked of a
    // keymap that did not load.
    void SetUp() override { ASSERT_TRUE(us_) << "no US keymap (xkb-data)"; }

    // The keysym an XKB (and X) keycode gives with no modifier held.
    xkb_keysym_t keysymAt(xkb_keycode_t keycode) const { return us_.keysym(keycode); }

    test::XkbKeymap us_ = test::XkbKeymap::fromLayout("us");
};

// Both routes are held to the one keysym the table gives. The X fallback is an XKB keycode
// already, while an evdev code has to pass through xKeycodeOf first. The Ctrl flags are compared
// apart, because keysymAt looks with no modifier held and cannot show them.
TEST_F(KeyCodes, EveryEngineKeyIsTheSameKeyOnXAndOnWayland) {
    for (const auto& c : test::engineKeySyms) {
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

// A key's core columns: group 1's two levels, group 2's, then higher levels.
TEST(KeyColumns, TheLetterJoinsAsSecondGroupOnlyWhereTheKeyHasNone) {
    using Columns = std::vector<unsigned long>;
    const unsigned long oang = XKB_KEY_Thai_oang, honokhuk = XKB_KEY_Thai_honokhuk;
    const struct {
        const char* name;
        Columns before;
        std::optional<Columns> after;
    } cases[] = {
        {"one group, repeated as the server gives it",
         {oang, honokhuk, oang, honokhuk},
         Columns{oang, honokhuk, XKB_KEY_v, XKB_KEY_V}},
        {"one group, higher levels kept",
         {oang, honokhuk, oang, honokhuk, XKB_KEY_1, 0},
         Columns{oang, honokhuk, XKB_KEY_v, XKB_KEY_V, XKB_KEY_1, 0}},
        {"two columns only", {oang, honokhuk}, Columns{oang, honokhuk, XKB_KEY_v, XKB_KEY_V}},
        {"an empty second group", {oang, honokhuk, 0, 0}, Columns{oang, honokhuk, XKB_KEY_v, XKB_KEY_V}},
        {"a second group of the layout's own",
         {oang, honokhuk, XKB_KEY_Cyrillic_em, XKB_KEY_Cyrillic_EM},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the small letter is handed over, yet the shifted column is expected to hold its
        // capital: {oang, honokhuk, 0, 0} joined with v gives {oang, honokhuk, v, V}. The key with
        // its own Cyrillic group gives nullopt, so there are no new columns to write for it.
        EXPECT_EQ(withLetterAsSecondGroup(c.before, XKB_KEY_v), c.after);
    }
}

TEST(KeyColumns, ALetterIsFoundInEitherGroupOfAnyKeyTheUsualFirst) {
    using Columns = std::vector<unsigned long>;
    const unsigned long oang = XKB_KEY_Thai_oang, honokhuk = XKB_KEY_Thai_honokhuk;
    const Columns thaiKey{oang, honokhuk, oang, honokhuk};
    const Columns vKey{XKB_KEY_v, XKB_KEY_V, XKB_KEY_v, XKB_KEY_V};
    const Columns digitKey{XKB_KEY_1, XKB_KEY_exclam, XKB_KEY_1, XKB_KEY_exclam};
    // Lays whole keys end to end from keycode 8 at four columns each, so keymap({thaiKey, vKey})
    // has the Thai key at 8 and v at 9. A key of another length would shift those behind it.
    const auto keymap = [](std::initializer_list<Columns> keys) {
        CoreKeymap map{{}, 8, 4};
        for (const Columns& key : keys)
            map.keysyms.insert(map.keysyms.end(), key.begin(), key.end());
        return map;
    };
    // A usual code of 200 lies beyond a map of one key and must be passed over, not read. The last
    // row has six columns per key: its v stands at index 4, behind the four columns of the two
    // groups, and so is not found.
    const struct {
        const char* name;
        CoreKeymap map;
        unsigned int usual;
        std::optional<unsigned int> found;
    } cases[] = {
        {"the usual key", keymap({digitKey, vKey}), 9, 9u},
        {"another key (a layout that moves letters)", keymap({thaiKey, vKey}), 8, 9u},
        {"Thai only", keymap({thaiKey, digitKey}), 8, std::nullopt},
        {"a Latin group behind Thai", keymap({Columns{oang, honokhuk, XKB_KEY_v, XKB_KEY_V}}), 8, 8u},
        {"the usual key beyond the map", keymap({vKey}), 200, 8u},
        {"only at a third level", CoreKeymap{{oang, honokhuk, oang, honokhuk, XKB_KEY_v, 0}, 8, 6}, 8,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map.keycodeGiving(XKB_KEY_v, c.usual), c.found);
    }
    // Columns of 0 at the end count as absent, so lists of different lengths can still be equal.
    EXPECT_TRUE(sameColumns({oang, honokhuk, 0, 0}, {oang, honokhuk}));
    EXPECT_FALSE(sameColumns({oang, honokhuk}, {oang, XKB_KEY_v}));
}

} // namespace
} // namespace karvo::linux_desktop
