#pragma once

// What the fill cases of an end-to-end test program share: the desktop, the runners (the
// stand-in, and the application when it is built), a fixture that prepares a page as the
// teacher does and runs a fill on it, and the program's main. Included by one test
// program each, which defines KARVO_E2E_STANDIN (and KARVO_E2E_APP when the application is built).
#include "AtspiPage.h"
#include "E2eMain.h"
#include "E2eSession.h"
#include "FillRunner.h"
#include "LinuxPlatform.h"
#include "SessionCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace karvo::e2e {

inline linux_desktop::LinuxPlatform* platform = nullptr;
inline std::map<std::string, std::unique_ptr<FillRunner>> runners;

// The runner names a fill case runs with, as its parameter.
inline std::vector<std::string> runnerNames() {
    std::vector<std::string> names{"standin"};
#ifdef KARVO_E2E_APP
    names.push_back("app");
#endif
    return names;
}
// The stand-in paced by the page, for the roads that show what the page did and when.
inline const char* const pacedRunner = "paced";

class FillFixture : public ::testing::TestWithParam<std::string> {
protected:
    // copyWhenPrepared: prepare() copies the data as well as run().
    explicit FillFixture(bool copyWhenPrepared) : copyWhenPrepared_(copyWhenPrepared) {}

    // Why the cases cannot run here; none inside their session.
    virtual std::optional<std::string> missingSession() const = 0;

    void SetUp() override {
        const auto missing = missingSession();
        KARVO_SKIP_OUTSIDE_SESSION(!missing, *missing);
        runner_ = runners.at(GetParam()).get();
        page_ = std::make_unique<AtspiPage>(platform->atspiLoop());
    }

    // Shows url in the test browser; run-e2e.sh's Chromium unless a fixture starts its own.
    virtual bool openPage(const QString& url) { return E2eSession::openInChromium(url); }

    // Opens a page, clicks into the start field and copies the data, as the teacher does.
    void prepare(const QString& page, const std::string& title, int inputs, const std::string& startId,
                 const QString& data) {
        ASSERT_TRUE(openPage(E2eSession::siteUrl(page))) << page.toStdString();
        ASSERT_TRUE(page_->find(title, inputs)) << page.toStdString();
        ASSERT_TRUE(E2eSession::focusTestBrowser());
        ASSERT_TRUE(page_->focus(startId)) << startId;
        if (copyWhenPrepared_)
            E2eSession::setClipboardText(data);
        copied_ = data;
    }

    RunOutcome run(bool clear = false, const MidRun& midRun = {}) {
        // The stand-in's clipboard goes with its process, so copy again before each run.
        E2eSession::setClipboardText(copied_);
        RunOutcome outcome = runner_->run(clear, midRun);
        // The window shows a stop at once; the run puts the clipboard back once the step it
        // was in is over.
        if (GetParam() == "app" && outcome.clipboardAfter != std::optional<QString>(copied_))
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    outcome.clipboardAfter = E2eSession::clipboardText();
                    return outcome.clipboardAfter == std::optional<QString>(copied_);
                },
                2000));
        EXPECT_TRUE(outcome.finished) << outcome.log.toStdString();
        EXPECT_EQ(outcome.clipboardAfter, std::optional<QString>(copied_))
            << "the copied text was not put back";
        return outcome;
    }

    FillRunner* runner_ = nullptr;
    std::unique_ptr<AtspiPage> page_;
    QString copied_;

private:
    bool copyWhenPrepared_;
};

// The main of a program of fill cases: the desktop and the runners live while they run.
inline int runFillTests(int argc, char** argv) {
    return runEndToEndTests(argc, argv, [] {
        linux_desktop::LinuxPlatform native;
        platform = &native;
        runners["standin"] = std::make_unique<StandInRunner>(KARVO_E2E_STANDIN);
        runners[pacedRunner] =
            std::make_unique<StandInRunner>(KARVO_E2E_STANDIN, QStringList{"--pacing", "page"});
#ifdef KARVO_E2E_APP
        runners["app"] = std::make_unique<AppRunner>(KARVO_E2E_APP, native.atspiLoop());
#endif
        const int status = RUN_ALL_TESTS();
        runners.clear();
        platform = nullptr;
        return status;
    });
}

} // namespace karvo::e2e
