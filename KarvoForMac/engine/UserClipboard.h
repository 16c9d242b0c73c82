#pragma once

#include "Platform.h"

#include <cstddef>
#include <optional>
#include <string>

namespace karvo {

// The teacher's clipboard around fill runs: kept before a run's values take the pasteboard,
// put back once the run is over, unless the teacher copied something newer meanwhile.
// Main thread only.
class UserClipboard {
public:
    // Every format of the clipboard larger than this keeps only its text.
    static constexpr std::size_t limitBytes = 64u << 20;

    // The user's clipboard is owed back from the first accepted start until a restore. A
    // start while it is owed (a stopped run has not ended yet) takes the debt over: the
    // pasteboard may hold one of that run's values by now.
    void save(Platform& platform);
    bool owed() const { return owed_; }
    // A run is about to empty or write the pasteboard (inside the run's hop). A copy the
    // teacher made since the run's last value becomes what is put back.
    void beforeChange(Platform& platform);
    void noteWritten() { lastChange_ = Change::written; }
    // Puts the user's clipboard back, every format, unless it is no longer what the runs
    // left there: a copy the teacher made meanwhile is kept. Untouched, it is left alone.
    void restore(Platform& platform);

private:
    bool teacherCopiedSince(Platform& platform) const;
    void keep(Platform& platform);

    enum class Change { none, cleared, written };
    bool owed_ = false;
    Change lastChange_ = Change::none;
    // Every format, or only the text when they are too large or cannot be read whole.
    std::optional<ClipboardContents> contents_;
    std::optional<std::string> text_; // none: the pasteboard held no text
};

} // namespace karvo
