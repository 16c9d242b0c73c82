/*
 * Gives each test a simulated desktop with an engine running on it, and the means to start runs,
 * wait for them and compare what the desktop recorded. A test calls desktop() first: it creates
 * both objects and connects the engine's signals to the message, progress and finish records that
 * the other helpers read. Waiting goes through waitFor, which keeps serving events so that what a
 * worker queues can arrive. The free functions build expected logs in the desktop's own wording,
 * to be joined with +. At the end the engine goes before the desktop, and the fixture then waits
 * for worker threads that outlived it.
 */
#pragma once

#include "AutofillManager.h"
#include "SimDesktop.h"
#include "SimPages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace karvo::test {

using Log = std::vector<std::string>;

// In microseconds, so 0.12 seconds. Expected logs count on it as long as a test leaves the field
// delay alone.
inline constexpr std::uint32_t fieldPause = 120000; // the default field delay

// The replace sequence for one value, as the desktop records it.
inline Log replaceWith(const std::string& value) {
    // An empty value is deleted in place and never written to the pasteboard.
    if (value.empty())
        return {"⌘A", "pause 80000", "Delete"};
    // Two separate pauses lie between the write and the paste, 120000 microseconds together; a
    // test can hold either one by its length.
    return {"⌘A", "write " + value, "pause 80000", "pause 40000", "⌘V"};
}

// The field delay follows each Tab, so tabs(2) has four entries and tabs(0) none.
inline Log tabs(int count) {
    Log log;
    for (int i = 0; i < count; ++i) {
        log.push_back("Tab");
        log.push_back("pause " + std::to_string(fieldPause));
    }
    return log;
}

// Log is only an alias of a std::vector, so argument-dependent lookup would search std. The
// operator is found because its callers sit inside karvo::test.
inline Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Serves events until `done` holds or the real-time limit passes.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    return QTest::qWaitFor(done, timeoutMs);
}

class EngineFixture : public ::testing::Test {
protected:
    void TearDown() override {
        // The engine holds a reference to the desktop and so must go first.
        destroyEngine();
        if (desktop_) {
            // A test that failed while a pause was held would otherwise leave its worker blocked,
            // and the desktop would never become idle.
            desktop_->releaseHeld();
            EXPECT_TRUE(desktop_->waitUntilIdle());
        }
        // A worker the engine left behind ends on its own and its thread deletes itself.
        EXPECT_TRUE(waitFor([&] {
            // A QPointer turns null once its thread object is deleted, which makes it a safe way
            // to see the deletion.
            return std::all_of(workerThreads_.begin(), workerThreads_.end(),
                               [](const QPointer<QThread>& thread) { return thread.isNull(); });
        }));
    }

    // Must come before the other helpers, which dereference the desktop and the engine unchecked.
    SimDesktop& desktop(SimPage page = SimPage()) {
        desktop_ = std::make_unique<SimDesktop>(std::move(page));
        engine_ = std::make_unique<AutofillManager>(*desktop_);
        // Tests of the countdown set their own delay after this call.
        engine_->setStartDelaySeconds(0);
        QObject::connect(engine_.get(), &AutofillManager::lastMessageChanged,
                         [this, engine = engine_.get()](const QString& text) {
                             // The kind is read at the moment the message arrives, and both lists
                             // grow together, so equal indexes belong together.
                             messages_.push_back(text);
                             kinds_.push_back(engine->statusKind());
                         });
        QObject::connect(engine_.get(), &AutofillManager::runFinished, [this] { ++finished_; });
        workersEnded_ = std::make_unique<QSignalSpy>(engine_.get(), &AutofillManager::workerEnded);
        QObject::connect(engine_.get(), &AutofillManager::progressChanged,
                         [this] { progress_.emplace_back(engine_->cellsDone(), engine_->cellsTotal()); });
        return *desktop_;
    }
    SimDesktop& sim() { return *desktop_; }
    // As quitting does: the engine goes while the desktop stays.
    void destroyEngine() {
        workersEnded_.reset();
        if (engine_) {
            // The threads must be collected while the engine is still their parent; afterwards
            // they could no longer be found through it.
            for (QThread* thread : engine_->findChildren<QThread*>())
                workerThreads_.emplace_back(thread);
        }
        engine_.reset();
    }
    AutofillManager& engine() { return *engine_; }

    void start(const std::string& text, PageMode mode, bool clear = false) {
        engine_->startAutofill(QString::fromStdString(text), mode, clear);
    }
    // Starts a run and waits for its finish step.
    void run(const std::string& text, PageMode mode, bool clear = false) {
        // Taken before the start, so run() can be used repeatedly and waits for its own finish,
        // not an earlier one.
        const int before = finished_;
        start(text, mode, clear);
        // A start refused at once fails here and shows its message. The assertion only leaves
        // run(), not the calling test.
        ASSERT_TRUE(engine_->isRunning()) << engine_->lastMessage().toStdString();
        ASSERT_TRUE(waitForFinish(before + 1));
    }
    bool waitForFinish(int count) {
        return waitFor([&] { return finished_ >= count; });
    }
    int finishedRuns() const { return finished_; }
    // Waits until this many run workers have ended: whatever they queued has arrived.
    bool waitForWorkersEnded(int count) {
        return waitFor([&] { return workersEnded_->count() >= count; });
    }

    std::string message() const { return engine_->lastMessage().toStdString(); }
    bool showed(const QString& text) const {
        return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
    }
    // Shown with that kind at some point.
    bool showedAs(StatusKind kind, const QString& text) const {
        for (std::size_t i = 0; i < messages_.size(); ++i) {
            if (messages_[i] == text && kinds_[i] == kind)
                return true;
        }
        return false;
    }
    std::string value(const std::string& id) const {
        return desktop_->withPage([&](SimPage& page) { return page.value(id); });
    }
    void focus(const std::string& id) {
        desktop_->withPage([&](SimPage& page) { page.setFocus(id); });
    }
    // The restore that ends every accepted run.
    static Log restoreOf(const std::optional<std::string>& userText) {
        // With no earlier text there is nothing to write back, so the log ends with the clear. For
        // "user" it would go on with "write user (user)".
        if (!userText)
            return {"clear"};
        return {"clear", "write " + *userText + " (user)"};
    }

    std::vector<QString> messages_;
    std::vector<StatusKind> kinds_; // the kind each message came with
    std::vector<std::pair<int, int>> progress_;

private:
    // Declared before the engine and the spy, so that it is destroyed after both.
    std::unique_ptr<SimDesktop> desktop_;
    std::unique_ptr<AutofillManager> engine_;
    std::unique_ptr<QSignalSpy> workersEnded_;
    std::vector<QPointer<QThread>> workerThreads_;
    int finished_ = 0;
};

} // namespace karvo::test
