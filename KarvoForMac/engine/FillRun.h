#pragma once

#include "BrowserPage.h"
#include "Pacing.h"
#include "PageMode.h"
#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace karvo {

// Which driver fills the page the run found (none when it was not read), or none: the page
// wants a score cell and the focus is on none.
struct DriverChoice {
    enum class Driver { sequential, scoreTable, none };
    Driver driver;
    std::optional<std::pair<ScoreTable, SheetCell>> cell; // scoreTable: the focused cell
};
DriverChoice chooseDriver(PageMode mode, const std::optional<BrowserPage>& page);

// The worker of one fill run, on a thread of its own: the start delay, the window the run
// may type into, the choice of driver, the last pause, and the finish handed to the engine. Announces its end
// with `ended`.
class FillRun : public QObject {
    Q_OBJECT

public:
    FillRun(RunTicket ticket, Rows rows, PageMode mode, bool clear, Pacing pacing,
            std::uint32_t startDelayMicroseconds)
        : ticket_(std::move(ticket)), rows_(std::move(rows)), mode_(mode), clear_(clear), pacing_(pacing),
          startDelay_(startDelayMicroseconds) {}

    void work();

signals:
    void ended();

private:
    // A failure message, or none; `unreadable` counts the values that could not be read back.
    std::optional<QString> drive(int& unreadable);
    // The first value the desktop cannot enter, as a message; none when it can enter all.
    std::optional<QString> valueRefused();

    RunTicket ticket_;
    Rows rows_;
    PageMode mode_;
    bool clear_;
    Pacing pacing_;
    std::uint32_t startDelay_;
};

} // namespace karvo
