#pragma once

// A keymap compiled as a compositor or X server compiles it, for tests that check which key
// a keycode is.
#include "Platform.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string>

namespace karvo::test {

// The key each engine key must be on every keyboard, and whether Control goes around it.
struct EngineKeySym {
    Key key;
    xkb_keysym_t keysym;
    bool control;
};
inline constexpr EngineKeySym engineKeySyms[] = {
    {Key::selectAll, XKB_KEY_a, true},
    {Key::paste, XKB_KEY_v, true},
    {Key::tab, XKB_KEY_Tab, false},
    {Key::deleteBackward, XKB_KEY_BackSpace, false},
};

class XkbKeymap {
public:
    // From keymap text alone (no include paths: it must stand on its own).
    static XkbKeymap fromText(const std::string& text) {
        XkbKeymap keymap(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                        XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        if (keymap.context_)
            keymap.adopt(xkb_keymap_new_from_string(keymap.context_.get(), text.c_str(),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        return keymap;
    }

    // From the system's rules, as a desktop with this layout compiles it.
    static XkbKeymap fromLayout(const char* layout) {
        XkbKeymap keymap(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
        if (keymap.context_)
            keymap.adopt(
                xkb_keymap_new_from_names(keymap.context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        return keymap;
    }

    // False when it did not compile.
    explicit operator bool() const { return keymap_ && state_; }
    xkb_keymap* keymap() const { return keymap_.get(); }
    xkb_state* state() const { return state_.get(); }

    // The keysym an XKB (and X) keycode gives with the modifiers in mask held.
    xkb_keysym_t keysym(xkb_keycode_t keycode, std::uint32_t mask = 0) const {
        xkb_state_update_mask(state_.get(), mask, 0, 0, 0, 0, 0);
        return xkb_state_key_get_one_sym(state_.get(), keycode);
    }

private:
    struct Deleter {
        void operator()(xkb_context* context) const { xkb_context_unref(context); }
        void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
        void operator()(xkb_state* state) const { xkb_state_unref(state); }
    };

    explicit XkbKeymap(xkb_context_flags flags) : context_(xkb_context_new(flags)) {}
    void adopt(xkb_keymap* keymap) {
        keymap_.reset(keymap);
        if (keymap_)
            state_.reset(xkb_state_new(keymap_.get()));
    }

    std::unique_ptr<xkb_context, Deleter> context_;
    std::unique_ptr<xkb_keymap, Deleter> keymap_;
    std::unique_ptr<xkb_state, Deleter> state_;
};

} // namespace karvo::test
