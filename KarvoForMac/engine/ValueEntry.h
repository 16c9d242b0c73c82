#pragma once

#include "KeyPresser.h"
#include "Pause.h"
#include "RunTicket.h"
#include "ValueReadBack.h"

#include <functional>
#include <optional>
#include <string>

namespace karvo {

// What became of one value typed into the focused field.
struct ValueEntry {
    enum class Outcome { holds, keyRefused, differs };
    Outcome outcome = Outcome::holds;
    std::string found; // differs: what the field holds instead
};

// The step both drivers take for each value: replace the focused field's content with `value`,
// then read it back by the end of the pause that follows (from `input` when known, else the
// focused field). Once the value shows, `whenHeld` runs (at the pause's tail, followed by the
// guard's check for the next key; or after a value the browser inserted late).
ValueEntry enterValue(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PauseTail& tail,
                      const std::string& value, const std::optional<AXElement>& input = {},
                      const std::function<void()>& whenHeld = {});

} // namespace karvo
