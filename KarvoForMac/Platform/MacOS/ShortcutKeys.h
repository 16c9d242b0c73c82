#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <mutex>

namespace karvo {

// The virtual key codes that type "a" and "v" with Command in the current keyboard layout: a
// code names a key position, and on AZERTY the US "a" position types "q" (Command-A would
// quit the browser). A layout without Latin letters (Thai) takes its Command shortcuts from
// the current ASCII-capable layout; only when neither answers do the US positions stand.
class ShortcutKeys {
public:
    struct Codes {
        CGKeyCode selectAll = 0;
        CGKeyCode paste = 9;
    };

    // Reads the current layout. Main thread only: the input source calls assert it.
    void refresh();
    // The codes from the last refresh; any thread.
    Codes codes() const;

private:
    mutable std::mutex mutex_;
    Codes codes_;
};

} // namespace karvo
