#include "FillRunner.h"

#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "AtspiTree.h"
#include "E2eSession.h"

#include <atspi/atspi.h>

#include <QTest>

#include <functional>
#include <thread>

namespace karvo::e2e {

using namespace linux_desktop;

namespace {

// Undoes the escapes that keep a clipboard text on one output line: the six characters 3\t2\n
// become 3, tab, 2, newline. A backslash before another character gives that character, so a
// doubled one gives one; a lone backslash at the end is kept.
QString unescaped(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const QChar next = text[++i];
        result += next == 't' ? QChar('\t') : next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next;
    }
    return result;
}

// What the window shows: its push buttons (name -> sensitive) and its labels.
struct WindowView {
    bool found = false;
    std::vector<std::pair<std::string, bool>> buttons;
    QStringList labels;

    // Three answers: sensitive, insensitive, or none when no button has that name. The first
    // button of that name decides.
    std::optional<bool> buttonEnabled(const std::string& name) const {
        for (const auto& [label, enabled] : buttons)
            if (label == name)
                return enabled;
        return std::nullopt;
    }
};

using Visit = std::function<bool(AtspiAccessible*, AtspiRole)>; // false stops the walk

// Depth-first over an application's tree (Qt offers no Collection interface).
bool walk(AtspiAccessible* node, const Visit& visit, int depth = 0) {
    // A node whose role cannot be read is not shown to visit, but its children are still walked.
    const auto role = roleOf(node);
    if (role && !visit(node, *role))
        return false;
    // Bounds the recursion: a node at depth 41 is still visited, its children are not. Returning
    // true lets the walk go on with its siblings.
    if (depth > 40)
        return true;
    for (Accessible& child : childrenOf(node).value_or(std::vector<Accessible>{}))
        if (!walk(child.get(), visit, depth + 1))
            return false;
    return true;
}

Accessible applicationOf(qint64 pid) {
    auto apps = applicationsOfProcess(pid);
    return apps.empty() ? Accessible() : std::move(apps.front());
}

WindowView viewOf(qint64 pid) {
    WindowView view;
    Accessible app = applicationOf(pid);
    if (!app)
        return view;
    view.found = true;
    walk(app.get(), [&](AtspiAccessible* node, AtspiRole role) {
        if (role == ATSPI_ROLE_PUSH_BUTTON) {
            // States that cannot be read count as insensitive, and a button without a readable
            // name is kept under an empty one.
            auto states = statesOf(node);
            view.buttons.emplace_back(nameOf(node).value_or(""),
                                      states && hasState(*states, ATSPI_STATE_SENSITIVE));
        } else if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC) {
            if (auto name = nameOf(node); name && !name->empty())
                view.labels << QString::fromStdString(*name);
        }
        return true;
    });
    return view;
}

bool press(qint64 pid, const std::string& buttonName) {
    Accessible app = applicationOf(pid);
    if (!app)
        return false;
    bool pressed = false;
    walk(app.get(), [&](AtspiAccessible* node, AtspiRole role) {
        // The whole name must match: "ล้าง" is also the beginning of "ล้างช่องทั้งหมด", so a
        // prefix match could press the wrong button.
        if (role != ATSPI_ROLE_PUSH_BUTTON || nameOf(node) != buttonName)
            return true;
        if (auto action = GRef<AtspiAction>::adopt(atspi_accessible_get_action_iface(node))) {
            GErrorSlot error;
            pressed = atspi_action_do_action(action.get(), 0, error.out());
        }
        // The first match ends the walk even if its action failed; pressed then stays false and
        // the caller may try again.
        return false;
    });
    return pressed;
}

// Moves every slider of the window to its minimum: the shortest start delay and the
// fastest field delay the window allows.
int slidersToMinimum(qint64 pid) {
    Accessible app = applicationOf(pid);
    if (!app)
        return 0;
    int moved = 0;
    walk(app.get(), [&](AtspiAccessible* node, AtspiRole role) {
        if (role != ATSPI_ROLE_SLIDER)
            return true;
        if (auto value = GRef<AtspiValue>::adopt(atspi_accessible_get_value_iface(node))) {
            GErrorSlot minimumError, setError;
            const double minimum = atspi_value_get_minimum_value(value.get(), minimumError.out());
            moved += atspi_value_set_current_value(value.get(), minimum, setError.out()) ? 1 : 0;
        }
        return true;
    });
    return moved;
}

// A waiting condition that first does the mid-run action once its time has come.
template <typename Done>
auto withMidRun(const MidRun& midRun, Done done) {
    // The clock starts when this condition is built, not at its first look, and acted limits the
    // action to one call. midRun is held by reference and must outlive the wait. Under
    // lookingEvery the action waits for the next look: due at 1000 ms with looks near 900 and
    // 1200, it happens near 1200.
    return [&midRun, done, start = std::chrono::steady_clock::now(), acted = false]() mutable {
        if (!acted && midRun.action && std::chrono::steady_clock::now() - start >= midRun.after) {
            acted = true;
            midRun.action();
        }
        return done();
    };
}

} // namespace

RunOutcome StandInRunner::run(bool clear, const MidRun& midRun) {
    RunOutcome outcome;
    QProcess process;
    QStringList arguments{"--mode", "auto", "--start-delay", "0.3", "--field-delay", "0.05"};
    arguments << options_;
    if (clear)
        arguments << "--clear";
    process.start(program_, arguments);
    // The event loop keeps running: the stand-in reads our clipboard.
    const bool ended =
        process.waitForStarted(5000) &&
        QTest::qWaitFor(withMidRun(midRun, [&] { return process.state() == QProcess::NotRunning; }), 120000);
    // Output printed before the kill is still read below, so a run that hung leaves its log.
    if (!ended) {
        process.kill();
        process.waitForFinished(2000);
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.log = out + QString::fromUtf8(process.readAllStandardError());
    // A nonzero exit code still counts as finished; a crash or the 120 s limit does not.
    outcome.finished = ended && process.exitStatus() == QProcess::NormalExit;
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("message="))
            outcome.shownTexts << line.mid(8);
        else if (line.startsWith("clipboard=") && line != "clipboard=(none)")
            outcome.clipboardAfter = unescaped(line.mid(10));
    }
    return outcome;
}

AppRunner::AppRunner(QString program, std::shared_ptr<AtspiLoop> loop)
    : program_(std::move(program)), loop_(std::move(loop)) {}

AppRunner::~AppRunner() {
    if (process_)
        E2eSession::endProgram(*process_);
}

bool AppRunner::ensureStarted(QString& log) {
    if (process_ && process_->state() == QProcess::Running)
        return true;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    process_->start(program_, {});
    if (!process_->waitForStarted(5000)) {
        log += "the application did not start\n";
        return false;
    }
    const qint64 pid = process_->processId();
    const bool ready = QTest::qWaitFor(
        [&] {
            auto view = E2eSession::onAtspi<WindowView>(
                *loop_, [pid] { return viewOf(pid); }, std::chrono::seconds(10));
            return view && view->buttonEnabled("เริ่มกรอก").value_or(false);
        },
        30000);
    if (!ready) {
        log += "the start button never showed over accessibility\n";
        return false;
    }
    E2eSession::onAtspi<int>(*loop_, [pid] { return slidersToMinimum(pid); });
    return true;
}

RunOutcome AppRunner::run(bool clear, const MidRun& midRun) {
    RunOutcome outcome;
    // Must be read before ensureStarted, which leaves the process running either way.
    const bool wasRunning = process_ && process_->state() == QProcess::Running;
    if (!ensureStarted(outcome.log))
        return outcome;
    // A window that just opened took the keyboard focus; the teacher's click goes back to the browser.
    if (!wasRunning)
        E2eSession::focusTestBrowser();
    const qint64 pid = process_->processId();
    // The window takes the copied text from its clipboard monitor, which polls every 0.5 s.
    QTest::qWait(1200);

    // The work holds its own copies of pid and name, since it runs on another thread and this wait
    // can give up first.
    auto pressOnLoop = [&](const std::string& name) {
        return E2eSession::onAtspi<bool>(
                   *loop_, [pid, name] { return press(pid, name); }, std::chrono::seconds(10))
            .value_or(false);
    };
    bool pressed = false;
    if (clear) {
        // Clearing takes two presses. The second button may not be there yet, so its press is
        // repeated until one succeeds or 5 s pass.
        pressed = pressOnLoop("ล้างช่องทั้งหมด") && QTest::qWaitFor([&] { return pressOnLoop("ล้าง"); }, 5000);
    } else {
        pressed = pressOnLoop("เริ่มกรอก");
    }
    if (!pressed) {
        outcome.log += "could not press the button\n";
        return outcome;
    }
    // Gives none when the window or the button could not be read. None equals neither false nor
    // true, so a failed read is taken neither for a run that began nor for one that ended.
    auto startEnabled = [&] {
        auto view = E2eSession::onAtspi<WindowView>(
            *loop_, [pid] { return viewOf(pid); }, std::chrono::seconds(10));
        return view ? view->buttonEnabled("เริ่มกรอก") : std::nullopt;
    };
    // Running: start is disabled until the run's finish step.
    // Looked at a few times a second only: reading the window costs the machine the run needs.
    const auto interval = std::chrono::milliseconds(300);
    const bool began =
        QTest::qWaitFor(E2eSession::lookingEvery(interval, [&] { return startEnabled() == false; }), 5000);
    // Waits for the end only once the beginning was seen; otherwise the button, still enabled just
    // after the press, would pass for a finished run. The mid-run clock therefore starts here too,
    // not at the press.
    outcome.finished =
        began && QTest::qWaitFor(E2eSession::lookingEvery(
                                     interval, withMidRun(midRun, [&] { return startEnabled() == true; })),
                                 180000);
    auto view = E2eSession::onAtspi<WindowView>(
        *loop_, [pid] { return viewOf(pid); }, std::chrono::seconds(10));
    if (view)
        outcome.shownTexts = view->labels;
    if (!began) {
        outcome.log += "the run never began; the window shows:";
        for (const auto& [name, enabled] : view ? view->buttons : decltype(view->buttons){})
            outcome.log += QString(" [%1%2]").arg(QString::fromStdString(name), enabled ? "" : " (disabled)");
        outcome.log += " " + outcome.shownTexts.join(" | ") + "\n";
    }
    // A first reading: FillFixture::run looks again for up to 2 s while this is not the copied
    // text.
    outcome.clipboardAfter = E2eSession::clipboardText();
    return outcome;
}

} // namespace karvo::e2e
