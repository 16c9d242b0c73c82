#pragma once

#include "KeyPresser.h"
#include "PagePacer.h"
#include "Pause.h"
#include "RunTicket.h"
#include "ValueReadBack.h"

#include <functional>
#include <optional>
#include <string>

namespace karvo {

// What became of one value typed into the focused field.
struct ValueEntry {
    enum class Outcome {
        holds,
        keyRefused,
        differs,
        // Paced by the page, a confirmation that never came:
        selectionUnconfirmed, // select all: the field's text never showed selected
        valueUnconfirmed,     // the value never showed in the field
    };
    Outcome outcome = Outcome::holds;
    std::string found; // differs, valueUnconfirmed: what the field holds instead
};

// The step both drivers take for each value: replace the focused field's content with `value`,
// then read it back by the end of the pause that follows (from `input` when known, else the
// focused field). Once the value shows, `whenHeld` runs (at the pause's tail, followed by the
// guard's check for the next key; or after a value the browser inserted late).
ValueEntry enterValue(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PauseTail& tail,
                      const std::string& value, const std::optional<AXElement>& input = {},
                      const std::function<void()>& whenHeld = {});

// The same paced by the page: on once select all shows and the value reads back (each wait
// bounded); a read that never answers takes the fixed pause instead and counts as unreadable.
ValueEntry enterValuePaced(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PagePacer& pacer,
                           const std::string& value, const std::optional<AXElement>& input = {},
                           const std::function<void()>& whenHeld = {});

} // namespace karvo
