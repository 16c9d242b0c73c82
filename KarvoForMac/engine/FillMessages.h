#pragma once

#include "Keyboard.h"
#include "PageWatch.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Every status text a fill run can show, in the teacher's language.
namespace karvo::messages {

// A value from a cell or a field as a message quotes it: its first maxQuotedCharacters
// characters, and "…" when it goes on. Enough to find the cell; a whole page of text would
// stall the status line.
inline constexpr int maxQuotedCharacters = 40;
QString quotedValue(const std::string& value);

// Why the desktop refused to run (a none refusal reads as the permission request).
QString refusal(Refusal reason);
QString noData();
QString noScoreCell();
QString stopped();
// With values that could not be read back, the count follows the finish.
QString finished(bool clear, int unreadableValues = 0);
QString countdown(std::int64_t seconds);
QString sequentialProgress(bool clear);
QString headingsUnreadable();
QString systemError();
QString clickStartColumn(std::int64_t heading);
QString headingsProgress(const std::vector<std::int64_t>& ticked, bool clear);
QString targetNotFound(std::int64_t heading, std::int64_t copiedRow);

// The run guard: when the run takes the page, and before every key.
QString noWindowInFront();
QString ownWindowInFront();
QString keysCannotReachWindow();
QString otherWindowInFront(int valuesEntered);
QString modifiersStillHeld(int valuesEntered);

// Read-back: the input holds something else than what was written.
QString tableValueDiffers(std::int64_t heading, std::int64_t copiedRow, const std::string& written,
                          const std::string& found);
QString cellValueDiffers(std::int64_t copiedRow, std::int64_t cell, const std::string& written,
                         const std::string& found);

// The page moved under the run (a reload, a form rendered anew): stopped before the next key
// at the copied row and the cell (a score table: the heading) from which the teacher checks.
QString pageMoved(std::int64_t copiedRow, std::int64_t place, bool scoreTable);
// The page opened its own alert, confirm or prompt box: its words, quoted; the box is left
// for the teacher.
QString pageSpoke(const std::string& text, std::int64_t copiedRow, std::int64_t place, bool scoreTable);
// A Tab led to an element that takes no text (a button, a checkbox): the value did not go in.
QString cellTakesNoText(std::int64_t copiedRow, std::int64_t cell);

// Whichever of the three a change of the page calls for.
QString pageChanged(const PageChange& change, std::int64_t copiedRow, std::int64_t place, bool scoreTable);
// The same for a change seen on the way from the cell of the last value read back (none
// before the first) to the next, its Tab or its own value: a page that moved is named at
// the last value, which it may not have kept; a box or an element that takes no text where
// the run was going.
struct CellPlace {
    std::int64_t copiedRow;
    std::int64_t place;
};
QString pageChangedAfterValue(const PageChange& change, std::optional<CellPlace> lastValue, CellPlace next,
                              bool scoreTable);

// Paced by the page: the step after which the page never showed it had taken the key, at
// the copied row and the cell (a score table: the heading). A paste quotes what was written
// and what the field holds.
enum class PacedStep { selectAll, paste, tab };
QString stepNotConfirmed(PacedStep step, std::int64_t copiedRow, std::int64_t place, bool scoreTable,
                         const std::string& written = {}, const std::string& found = {});

// A value this desktop cannot enter (found before anything is typed).
QString textCannotBeEntered(std::int64_t copiedRow, std::int64_t cell, const std::string& value);

// Shown beside the progress while a run is active: how to stop it, by Esc where it can be
// heard, else by the stop button.
QString stopKeyHint(bool heard = true);

// The message for a planning failure.
QString message(const FillPlanError& error);

} // namespace karvo::messages
