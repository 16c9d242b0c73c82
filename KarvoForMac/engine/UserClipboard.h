#pragma once

#include "Clipboard.h"

#include <cstddef>
#include <optional>
#include <string>

namespace karvo {

// The teacher's clipboard around fill runs: kept as it is just before a run's first value
// takes the pasteboard (a copy made during the countdown included), put back once the run
// is over, unless the teacher copied something newer meanwhile. Main thread only, but for
// read, which the run's thread calls where the desktop allows.
class UserClipboard {
public:
    // Every format of the clipboard larger than this keeps only its text.
    static constexpr std::size_t limitBytes = 64u << 20;

    // What the clipboard held, read at one moment.
    struct Snapshot {
        std::optional<std::uint64_t> generation; // as the desktop numbered it before the read
        // Every format, or only the text when they are too large or cannot be read whole.
        std::optional<ClipboardContents> contents;
        std::optional<std::string> text; // none: the pasteboard held no text
    };
    static Snapshot read(Clipboard& clipboard);

    // The user's clipboard is owed back from the first accepted start until a restore; it is
    // read at the first change a run makes. A start while it is owed (a stopped run has not
    // ended yet) takes the debt over: the pasteboard may hold one of that run's values by now.
    void save(Clipboard& clipboard);
    bool owed() const { return owed_; }
    // A run is about to empty or write the pasteboard (inside the run's hop). What the
    // clipboard holds before a run's first change, or a copy the teacher made since the run's
    // last value, becomes what is put back: `early` when it was read on the run's thread and
    // the clipboard has not changed since, else read now.
    void beforeChange(Clipboard& clipboard, std::optional<Snapshot> early = std::nullopt);
    void noteWritten() { lastChange_ = Change::written; }
    // Puts the user's clipboard back, every format, unless it is no longer what the runs
    // left there: a copy the teacher made meanwhile is kept. Untouched, it is left alone.
    void restore(Clipboard& clipboard);

private:
    bool teacherCopiedSince(Clipboard& clipboard) const;

    enum class Change { none, cleared, written };
    bool owed_ = false;
    Change lastChange_ = Change::none;
    Snapshot kept_;
};

} // namespace karvo
