#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace karvo::linux_desktop {
class AtspiLoop;
}

namespace karvo::e2e {

struct RunOutcome {
    bool finished = false;
    // The texts the run left on show: the status message (the stand-in prints only that;
    // for the window, every label, the status box among them).
    QStringList shownTexts;
    // The clipboard text once the run was over; none when it held no text.
    std::optional<QString> clipboardAfter;
    QString log;

    bool shows(const QString& message) const { return shownTexts.contains(message); }
};

// What the user does while a run goes on: action, once the run has gone on for `after`.
struct MidRun {
    std::chrono::milliseconds after{0};
    std::function<void()> action;
};

// Starts one fill run (page mode auto) of whatever the clipboard holds on the page in
// front, as a teacher would, and waits for its end.
class FillRunner {
public:
    virtual ~FillRunner() = default;
    virtual RunOutcome run(bool clear, const MidRun& midRun = {}) = 0;
};

// karvo-fill-once: the engine and the backend without the window; `options` add to its
// command line (--pacing page).
class StandInRunner final : public FillRunner {
public:
    explicit StandInRunner(QString program, QStringList options = {})
        : program_(std::move(program)), options_(std::move(options)) {}
    RunOutcome run(bool clear, const MidRun& midRun = {}) override;

private:
    QString program_;
    QStringList options_;
};

// The application itself, its buttons pressed through its own accessibility.
class AppRunner final : public FillRunner {
public:
    AppRunner(QString program, std::shared_ptr<linux_desktop::AtspiLoop> loop);
    ~AppRunner() override;
    RunOutcome run(bool clear, const MidRun& midRun = {}) override;

private:
    bool ensureStarted(QString& log);

    QString program_;
    std::shared_ptr<linux_desktop::AtspiLoop> loop_;
    std::unique_ptr<QProcess> process_;
};

} // namespace karvo::e2e
