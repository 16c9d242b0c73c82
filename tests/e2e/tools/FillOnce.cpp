// karvo-fill-once: one fill run of the real engine and the Linux backend on whatever is in
// front, without the window. It stands in for the application in the end-to-end tests and
// measures what the benchmark reports.
//
//   karvo-fill-once [--mode auto|sequential|characteristics] [--pacing fixed|page] [--clear]
//                   [--start-delay S] [--field-delay S] [--probe N]
//                   [--open URL --title PART --focus ID] [--data FILE]
//
// Takes the clipboard text as the copied data, like the window's start button (--data
// copies FILE first). --open shows URL in the test Chromium and --focus clicks into the
// element with that DOM id (inside tests/e2e/run-e2e.sh only); the run's result is then
// checked against the data as a characteristics table from that element's row: the
// line misplaced counts score inputs that differ from the copied value. Prints
// key=value lines: message, seconds (start to finish), pauses (seconds of the pauses the
// keys it pressed oblige the run to take), slept (seconds of sleep the run asked for, read
// retries included, work it did inside a pause not) and sleeps (their count), clipboard (the
// clipboard text after the run, with \t and \n escaped), paste_keys and other_keys (seconds
// spent inside key presses), and call_NAME lines: the time spent in each kind of backend call
// (reads, the front-window check), with their count.
// --probe N measures instead of filling: the median of N focus checks
// (focused element and its DOM id), of N ticked-heading reads on the page in front, and of
// N run-guard checks (the window in front, compared with the one the run started in).
#include "AtspiPage.h"
#include "AutofillManager.h"
#include "BrowserPage.h"
#include "Delay.h"
#include "E2eSession.h"
#include "KeyPresser.h"
#include "LinuxPlatform.h"
#include "Pacing.h"
#include "PageMode.h"

#include <KarvoCore/FillPlan.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

using namespace karvo;

namespace {

// Time spent in each kind of call the run makes to the backend, by name: where a run's time
// goes beside its pauses.
class CallTimes {
public:
    template <typename Call>
    auto timed(const char* name, Call&& call) {
        const auto start = std::chrono::steady_clock::now();
        struct Record {
            CallTimes& times;
            const char* name;
            std::chrono::steady_clock::time_point start;
            ~Record() { times.add(name, std::chrono::steady_clock::now() - start); }
        } record{*this, name, start};
        return call();
    }
    void print(const char* prefix) const {
        std::lock_guard lock(mutex_);
        for (const auto& [name, entry] : entries_)
            std::printf("%scall_%s=%.3f s in %llu\n", prefix, name.c_str(), entry.seconds,
                        static_cast<unsigned long long>(entry.count));
    }

private:
    void add(const char* name, std::chrono::steady_clock::duration spent) {
        std::lock_guard lock(mutex_);
        auto& entry = entries_[name];
        entry.seconds += std::chrono::duration<double>(spent).count();
        ++entry.count;
    }
    struct Entry {
        double seconds = 0;
        std::uint64_t count = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// The backend's reads, timed.
class TimedReads final : public AccessibilityReads {
public:
    TimedReads(AccessibilityReads& inner, CallTimes& times) : inner_(inner), times_(times) {}

    std::optional<AXElement> frontmostApplication() override {
        return times_.timed("frontmostApplication", [&] { return inner_.frontmostApplication(); });
    }
    void enableEnhancedAccessibility(const AXElement& app) override {
        inner_.enableEnhancedAccessibility(app);
    }
    void restoreEnhancedAccessibility(const AXElement& app) override {
        inner_.restoreEnhancedAccessibility(app);
    }
    void restoreAllEnhancedAccessibility() override { inner_.restoreAllEnhancedAccessibility(); }
    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return times_.timed("focusedElement", [&] { return inner_.focusedElement(app); });
    }
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override {
        return times_.timed("focusedWindowTitle", [&] { return inner_.focusedWindowTitle(app); });
    }
    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return times_.timed("domIdentifier", [&] { return inner_.domIdentifier(element); });
    }
    bool isPageRoot(const AXElement& element) override {
        return times_.timed("isPageRoot", [&] { return inner_.isPageRoot(element); });
    }
    std::optional<AXElement> parent(const AXElement& element) override {
        return times_.timed("parent", [&] { return inner_.parent(element); });
    }
    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        return times_.timed("children", [&] { return inner_.children(element); });
    }
    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        return times_.timed("numberValue", [&] { return inner_.numberValue(element); });
    }
    std::optional<std::string> textValue(const AXElement& element) override {
        return times_.timed("textValue", [&] { return inner_.textValue(element); });
    }
    std::optional<TextSelection> textSelection(const AXElement& element) override {
        return times_.timed("textSelection", [&] { return inner_.textSelection(element); });
    }
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override {
        return times_.timed("sameElement", [&] { return inner_.sameElement(a, b); });
    }
    std::optional<ElementKind> elementKind(const AXElement& element) override {
        return times_.timed("elementKind", [&] { return inner_.elementKind(element); });
    }
    bool pageLoading(const AXElement& element) override {
        return times_.timed("pageLoading", [&] { return inner_.pageLoading(element); });
    }
    std::optional<std::string> pageDialog(const AXElement& app) override {
        return times_.timed("pageDialog", [&] { return inner_.pageDialog(app); });
    }

private:
    AccessibilityReads& inner_;
    CallTimes& times_;
};

// The backend's clipboard, timed.
class TimedClipboard final : public Clipboard {
public:
    TimedClipboard(Clipboard& inner, CallTimes& times) : inner_(inner), times_(times) {}

    std::optional<std::string> pasteboardString() override {
        return times_.timed("pasteboardString", [&] { return inner_.pasteboardString(); });
    }
    void clearPasteboard() override { inner_.clearPasteboard(); }
    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        times_.timed("writePasteboardString", [&] { inner_.writePasteboardString(text, kind); });
    }
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override {
        return times_.timed("clipboardContents", [&] { return inner_.clipboardContents(limitBytes); });
    }
    void restoreClipboardContents(const ClipboardContents& contents) override {
        times_.timed("restoreClipboardContents", [&] { inner_.restoreClipboardContents(contents); });
    }
    bool clipboardStillOurs() override {
        return times_.timed("clipboardStillOurs", [&] { return inner_.clipboardStillOurs(); });
    }
    bool clipboardReadableAnyThread() override { return inner_.clipboardReadableAnyThread(); }
    std::optional<std::uint64_t> clipboardGeneration() override {
        return times_.timed("clipboardGeneration", [&] { return inner_.clipboardGeneration(); });
    }
    bool clipboardConcealed() override { return inner_.clipboardConcealed(); }
    void pasteAnswered() override { inner_.pasteAnswered(); }

private:
    Clipboard& inner_;
    CallTimes& times_;
};

// The backend's keys and pauses, counted: the pauses the engine asks for, and the time spent
// inside key presses.
class CountedKeysAndPauses final : public Keyboard, public Clock {
public:
    CountedKeysAndPauses(Platform& inner, CallTimes& times) : inner_(inner), times_(times) {}

    std::uint64_t pausedMicroseconds() const { return paused_; }
    std::uint64_t sleeps() const { return sleeps_; }

    TrustAnswer checkTrust(bool prompt) override { return inner_.checkTrust(prompt); }
    std::optional<FrontWindow> frontWindow() override {
        return times_.timed("frontWindow", [&] { return inner_.frontWindow(); });
    }
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override {
        return times_.timed("sameWindow", [&] { return inner_.sameWindow(a, b); });
    }
    void postKey(Key key) override {
        const auto start = std::chrono::steady_clock::now();
        inner_.postKey(key);
        const auto spent =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        (key == Key::paste ? pasteKeys_ : otherKeys_) += static_cast<std::uint64_t>(spent.count());
        ++pressed_[static_cast<int>(key)];
    }
    bool modifiersHeld() override { return inner_.modifiersHeld(); }
    bool watchStopKey(std::function<void()> onStopKey) override {
        return inner_.watchStopKey(std::move(onStopKey));
    }
    void unwatchStopKey() override { inner_.unwatchStopKey(); }
    void holdRunActivity(bool held) override { inner_.holdRunActivity(held); }
    Refusal textRefusal(const std::string& text) override { return inner_.textRefusal(text); }
    int pressed(Key key) const { return pressed_[static_cast<int>(key)]; }
    // Time spent inside key presses: a paste waits until the browser has taken the value.
    std::uint64_t pasteKeyMicroseconds() const { return pasteKeys_; }
    std::uint64_t otherKeyMicroseconds() const { return otherKeys_; }
    // The woken sleep is left to Clock's, so that every pause is counted here.
    void sleepMicroseconds(std::uint32_t microseconds) override {
        paused_ += microseconds;
        ++sleeps_;
        inner_.sleepMicroseconds(microseconds);
    }
    std::uint64_t monotonicMicroseconds() override { return inner_.monotonicMicroseconds(); }

private:
    Platform& inner_;
    CallTimes& times_;
    std::atomic<std::uint64_t> paused_{0};
    std::atomic<std::uint64_t> sleeps_{0};
    std::atomic<std::uint64_t> pasteKeys_{0};
    std::atomic<std::uint64_t> otherKeys_{0};
    std::atomic<int> pressed_[4] = {0, 0, 0, 0};
};

// The pauses the run must take for the keys it pressed: the start delay, the field delay after
// every Tab, paste and delete and once at the end, select all's wait before a delete or a
// paste, and the wait between the write and a paste. Retries of reads are the run's own time.
double mandatedPauseSeconds(const CountedKeysAndPauses& keys, std::uint32_t start, std::uint32_t field) {
    const double steps =
        keys.pressed(Key::tab) + keys.pressed(Key::paste) + keys.pressed(Key::deleteBackward) + 1;
    return (start + field * steps +
            KeyPresser::afterSelectAllMicroseconds * double(keys.pressed(Key::selectAll)) +
            KeyPresser::beforePasteMicroseconds * double(keys.pressed(Key::paste))) /
           1e6;
}

QString escaped(QString text) {
    return text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Medians of the two reads a score-table run repeats, on the page in front.
void probe(QGuiApplication& app, Platform& platform, int count) {
    std::thread worker([&] {
        const BrowserPage::MainThreadCall onMainThread = [&app](const std::function<void()>& call) {
            return QMetaObject::invokeMethod(&app, call, Qt::BlockingQueuedConnection);
        };
        auto page = BrowserPage::frontmost(platform, platform, onMainThread);
        if (!page) {
            std::printf("error=no page in front\n");
        } else {
            std::vector<double> focusChecks, headingReads, guardChecks;
            const auto target = platform.frontWindow();
            bool guardHeld = target.has_value();
            for (int i = 0; i < count && target; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const auto now = platform.frontWindow();
                guardHeld = guardHeld && now && platform.sameWindow(*target, *now);
                guardChecks.push_back(millisecondsSince(start));
            }
            std::string focusedId;
            for (int i = 0; i < count; ++i) {
                const auto start = std::chrono::steady_clock::now();
                auto focused = platform.focusedElement(page->appElement());
                auto id = focused ? platform.domIdentifier(*focused) : std::nullopt;
                focusChecks.push_back(millisecondsSince(start));
                focusedId = id.value_or("");
            }
            std::optional<std::vector<std::int64_t>> ticked;
            for (int i = 0; i < count; ++i) {
                const auto start = std::chrono::steady_clock::now();
                ticked = page->readTickedHeadings(ScoreTable::characteristics());
                headingReads.push_back(millisecondsSince(start));
            }
            std::string list;
            for (auto column : ticked.value_or(std::vector<std::int64_t>{}))
                list += (list.empty() ? "" : ",") + std::to_string(column);
            std::printf("focused=%s\nfocus_check_ms=%.3f\nticked=%s\nheading_read_ms=%.3f\n"
                        "guard_check_ms=%.3f\nguard_held=%d\n",
                        focusedId.c_str(), median(focusChecks), list.c_str(), median(headingReads),
                        median(guardChecks), guardHeld ? 1 : 0);
        }
        std::fflush(stdout);
        QMetaObject::invokeMethod(
            &app, [&app] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
}

// Score inputs of the characteristics table whose text is not the copied value, the rows
// counted from the start field's row (its id names the row item).
int misplacedScores(e2e::AtspiPage& page, const std::string& startId, const QString& text) {
    const auto start = ScoreTable::find(FieldID{startId});
    if (!start)
        return -1;
    const Rows rows = parseRows(text.toStdString());
    const auto values = page.inputValues();
    int misplaced = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const SheetCell cell{start->second.row + static_cast<std::int64_t>(r),
                                 static_cast<std::int64_t>(c) + 1};
            auto it = values.find(start->first.fieldID(cell));
            if (it == values.end() || it->second != rows[r][c])
                ++misplaced;
        }
    }
    return misplaced;
}

} // namespace

int main(int argc, char** argv) {
    // libatspi must keep off the GUI thread's GLib context (see the backend).
    qputenv("QT_NO_GLIB", "1");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"mode", "auto, sequential or characteristics", "mode", "auto"});
    parser.addOption({"pacing", "fixed (the field delay) or page (paced by the page)", "pacing", "fixed"});
    parser.addOption({"clear", "clear the fields instead of filling them"});
    parser.addOption({"start-delay", "seconds before the run begins", "seconds", "0.3"});
    parser.addOption({"field-delay", "seconds after every step", "seconds", "0.12"});
    parser.addOption({"probe", "measure N focus checks and heading reads instead of filling", "count"});
    parser.addOption({"open", "page to show in the test Chromium", "url"});
    parser.addOption({"title", "a part of that page's title", "text"});
    parser.addOption({"focus", "DOM id of the element to click into", "id"});
    parser.addOption({"data", "file whose text to copy first", "file"});
    parser.process(app);

    linux_desktop::LinuxPlatform native;
    CallTimes times;
    CountedKeysAndPauses counted(native, times);
    TimedReads reads(native, times);
    TimedClipboard clipboard(native, times);

    e2e::AtspiPage page(native.atspiLoop());
    if (parser.isSet("open")) {
        if (!page.open(parser.value("open"), parser.value("title").toStdString(), 1)) {
            std::fprintf(stderr, "the page did not show\n");
            return 3;
        }
        if (!e2e::E2eSession::focusTestBrowser() || !page.focus(parser.value("focus").toStdString())) {
            std::fprintf(stderr, "could not click into the start field\n");
            return 3;
        }
    }
    if (parser.isSet("data")) {
        QFile file(parser.value("data"));
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        native.writePasteboardString(file.readAll().toStdString(), PasteboardContent::userText);
    }

    if (parser.isSet("probe")) {
        probe(app, native, std::max(1, parser.value("probe").toInt()));
        return 0;
    }

    const auto mode = pageModeFromRaw(parser.value("mode"));
    if (!mode) {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    const auto pacing = pacingFromRaw(parser.value("pacing"));
    if (!pacing) {
        std::fprintf(stderr, "unknown pacing\n");
        return 2;
    }
    const QString text = QString::fromStdString(native.pasteboardString().value_or(""));

    AutofillManager manager(Desktop{reads, counted, clipboard, counted});
    manager.setStartDelaySeconds(parser.value("start-delay").toDouble());
    manager.setFieldDelaySeconds(parser.value("field-delay").toDouble());

    QElapsedTimer clock;
    auto report = [&] {
        const double seconds = clock.nsecsElapsed() / 1e9;
        const auto after = native.pasteboardString();
        if (parser.isSet("open"))
            std::printf("misplaced=%d\n", misplacedScores(page, parser.value("focus").toStdString(), text));
        std::printf("message=%s\nseconds=%.3f\npauses=%.3f\nslept=%.3f\nsleeps=%llu\npaste_keys=%.3f\n"
                    "other_keys=%.3f\nclipboard=%s\n",
                    manager.lastMessage().toStdString().c_str(), seconds,
                    mandatedPauseSeconds(counted,
                                         microsecondsFromSeconds(parser.value("start-delay").toDouble()),
                                         microsecondsFromSeconds(parser.value("field-delay").toDouble())),
                    counted.pausedMicroseconds() / 1e6, static_cast<unsigned long long>(counted.sleeps()),
                    counted.pasteKeyMicroseconds() / 1e6, counted.otherKeyMicroseconds() / 1e6,
                    after ? escaped(QString::fromStdString(*after)).toStdString().c_str() : "(none)");
        times.print("");
        std::fflush(stdout);
    };
    QObject::connect(&manager, &AutofillManager::runFinished, &app, [&] {
        report();
        app.quit();
    });
    clock.start();
    manager.startAutofill(text, *mode, parser.isSet("clear"), *pacing);
    if (!manager.isRunning()) {
        // Refused at once (no trust, no data): the message says why.
        report();
        return 1;
    }
    return app.exec();
}
