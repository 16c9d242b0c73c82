// The portal route on headless mutter: the real consent dialog, answered through AT-SPI as
// the teacher would answer it, then values typed into Chromium running as a native Wayland
// client. Runs inside tests/wayland-portal/mutter-session.sh.
#include "AtspiLoop.h"
#include "AtspiPage.h"
#include "AutofillManager.h"
#include "E2eMain.h"
#include "E2eSession.h"
#include "FillMessages.h"
#include "LinuxPlatform.h"
#include "PortalKeyboard.h"
#include "RemoteDesktopPortal.h"
#include "ScoreInputIds.h"
#include "SessionCheck.h"
#include "TypedValueRoute.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace karvo::linux_desktop::portal {
namespace {

using namespace std::chrono_literals;
using e2e::AtspiPage;
using e2e::E2eSession;
using State = RemoteDesktopPortal::State;

bool inTestBed() { return qEnvironmentVariableIsSet("KARVO_PORTAL_RUN_DIR") && E2eSession::available(); }

// The consent dialog's answer, given through AT-SPI by tools/accept-consent.py; or, with
// "--await shown|gone", only a look at whether it is up.
class DialogAnswer {
public:
    explicit DialogAnswer(bool refuse)
        : DialogAnswer(refuse ? QStringList{QStringLiteral("--refuse")} : QStringList{}) {}
    explicit DialogAnswer(const QStringList& options) {
        QStringList arguments{qEnvironmentVariable("KARVO_PORTAL_TOOLS") + "/tools/accept-consent.py",
                              QStringLiteral("--timeout"), QStringLiteral("40")};
        arguments << options;
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral("python3"), arguments);
    }
    ~DialogAnswer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Whether the button was pressed; the event loop keeps running meanwhile.
    bool given() {
        static_cast<void>(QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, 45000));
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

std::string input(int item, int heading) { return test::characteristicsInputId(item, heading); }

TEST(PortalRoute, ConsentGivenInTheDialogThenEachScoreTypedIntoItsOwnField) {
    KARVO_SKIP_OUTSIDE_SESSION(inTestBed(), "runs inside tests/wayland-portal/mutter-session.sh");
    AtspiPage page(AtspiLoop::start());
    ASSERT_TRUE(
        page.open(E2eSession::siteUrl(QStringLiteral("table.html?kind=characteristics&rows=3&ticked=1,2,3")),
                  "ประเมินคุณลักษณะ", 30));

    RemoteDesktopPortal portal;
    ASSERT_TRUE(portal.version().has_value());
    DialogAnswer answer(/*refuse=*/false);
    // The first run asks; the window keeps serving events while the dialog is up.
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    EXPECT_EQ(portal.state(), State::asking);
    ASSERT_TRUE(answer.given());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.state() != State::asking; }, 20000));
    ASSERT_EQ(portal.state(), State::ready);
    EXPECT_EQ(portal.consent(true), Refusal::none);

    PortalKeyboard keys(portal);
    TypedValueRoute route(keys, nullptr);
    // Two rows of three headings, each row started by a click in its first field; a value
    // already in a field is replaced.
    const std::vector<std::pair<int, std::vector<std::string>>> rows = {
        {2, {"87.5", "-3", "1e3"}},
        {3, {"10", "0", "+2"}},
    };
    ASSERT_TRUE(page.focus(input(3, 2)));
    route.write("999", PasteboardContent::transientValue);
    route.press(Key::paste);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.inputValues()[input(3, 2)] == "999"; }, 5000));

    for (const auto& [item, values] : rows) {
        ASSERT_TRUE(page.focus(input(item, 1)));
        // From a worker thread, as a run sends them, with the engine's pauses.
        std::atomic<bool> done{false};
        std::thread worker([&, values = values] {
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i > 0)
                    route.press(Key::tab);
                route.press(Key::selectAll);
                std::this_thread::sleep_for(80ms);
                route.clear();
                route.write(values[i], PasteboardContent::transientValue);
                std::this_thread::sleep_for(40ms);
                route.press(Key::paste);
                std::this_thread::sleep_for(120ms);
            }
            done = true;
        });
        static_cast<void>(QTest::qWaitFor([&] { return done.load(); }, 30000));
        worker.join();
    }

    std::map<std::string, std::string> expected;
    for (const auto& [item, values] : rows)
        for (std::size_t i = 0; i < values.size(); ++i)
            expected[input(item, static_cast<int>(i) + 1)] = values[i];
    std::map<std::string, std::string> found;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            found.clear();
            for (const auto& [id, text] : page.inputValues())
                if (!text.empty())
                    found[id] = text;
            return found == expected;
        },
        5000));
    EXPECT_EQ(found, expected);
    portal.close();
    EXPECT_EQ(portal.state(), State::idle);
    EXPECT_FALSE(portal.notifyKeycode(42, true)) << "no keys once the session is closed";
}

TEST(PortalRoute, RefusedConsentIsToldOnceAndTheNextRunAsksAgain) {
    KARVO_SKIP_OUTSIDE_SESSION(inTestBed(), "runs inside tests/wayland-portal/mutter-session.sh");
    RemoteDesktopPortal portal;
    {
        DialogAnswer refusal(/*refuse=*/true);
        EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
        ASSERT_TRUE(refusal.given());
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.state() != State::asking; }, 20000));
    }
    EXPECT_EQ(portal.state(), State::refused);
    EXPECT_FALSE(portal.notifyKeysym('1', true));
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentRefused);
    EXPECT_EQ(portal.state(), State::idle);

    DialogAnswer accept(/*refuse=*/false);
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    ASSERT_TRUE(accept.given());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.state() == State::ready; }, 20000));
    EXPECT_EQ(portal.consent(false), Refusal::none);
}

// A run that stops waiting for the teacher's answer (the time ran out, or the application
// quits) takes its dialog down: left up, it would be answered instead of the next run's, whose
// own answer then never comes.
TEST(PortalRoute, ADialogNoLongerWaitedForIsTakenDown) {
    KARVO_SKIP_OUTSIDE_SESSION(inTestBed(), "runs inside tests/wayland-portal/mutter-session.sh");
    {
        RemoteDesktopPortal portal;
        EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
        ASSERT_TRUE(DialogAnswer({QStringLiteral("--await"), QStringLiteral("shown")}).given());
        portal.close();
        EXPECT_EQ(portal.state(), State::idle);
        EXPECT_TRUE(DialogAnswer({QStringLiteral("--await"), QStringLiteral("gone")}).given());
    }
    RemoteDesktopPortal portal;
    DialogAnswer accept(/*refuse=*/false);
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    ASSERT_TRUE(accept.given());
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.state() == State::ready; }, 20000));
}

// The application's engine and Linux backend, as the window drives them: on mutter there is
// no data-control, so values are typed through the portal.
TEST(PortalRoute, RunsOfTheApplicationTypeEachValueIntoItsField) {
    KARVO_SKIP_OUTSIDE_SESSION(inTestBed(), "runs inside tests/wayland-portal/mutter-session.sh");
    LinuxPlatform platform;
    AutofillManager engine(platform);
    engine.setStartDelaySeconds(0);
    int finished = 0;
    QObject::connect(&engine, &AutofillManager::runFinished, [&] { ++finished; });
    AtspiPage page(platform.atspiLoop());
    ASSERT_TRUE(
        page.open(E2eSession::siteUrl(QStringLiteral("table.html?kind=characteristics&rows=3&ticked=1,2,5")),
                  "ประเมินคุณลักษณะ", 30));

    // The first start asks for consent and runs nothing.
    {
        DialogAnswer answer(/*refuse=*/false);
        engine.startAutofill(QStringLiteral("1\t2\t3"), PageMode::scoreTable, false);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(engine.lastMessage(), messages::refusal(Refusal::portalConsentAsked));
        ASSERT_TRUE(answer.given());
    }
    const auto fill = [&](const QString& copied, const std::string& firstField, PageMode mode) {
        const int before = finished;
        EXPECT_TRUE(page.focus(firstField));
        engine.startAutofill(copied, mode, false);
        EXPECT_TRUE(engine.isRunning()) << engine.lastMessage().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished > before; }, 60000));
        return engine.lastMessage().toStdString();
    };
    // Consent given: the teacher clicks the first field again and starts again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.checkTrust(false).trusted; }, 20000));

    // A value that cannot be typed stops the run before its first key.
    EXPECT_EQ(fill(QStringLiteral("3\t\u0e02\u0e32\u0e14\t1"), input(2, 1), PageMode::scoreTable),
              messages::textCannotBeEntered(1, 2, "\u0e02\u0e32\u0e14").toStdString());
    std::map<std::string, std::string> filled;
    for (const auto& [id, text] : page.inputValues())
        if (!text.empty())
            filled[id] = text;
    EXPECT_TRUE(filled.empty());

    // The overview's road: two copied rows onto headings 1, 2 and 5 (scores of 0 to 3).
    EXPECT_EQ(fill(QStringLiteral("3\t2\t1\r\n2\t3\t0\r\n"), input(2, 1), PageMode::scoreTable), "เสร็จสิ้น");
    std::map<std::string, std::string> expected = {
        {input(2, 1), "3"}, {input(2, 2), "2"}, {input(2, 5), "1"},
        {input(3, 1), "2"}, {input(3, 2), "3"}, {input(3, 5), "0"},
    };
    filled.clear();
    for (const auto& [id, text] : page.inputValues())
        if (!text.empty())
            filled[id] = text;
    EXPECT_EQ(filled, expected);

    // An ordinary form takes signs, periods and exponents too; a value already there is replaced.
    ASSERT_TRUE(page.open(E2eSession::siteUrl(QStringLiteral("form.html")), "แบบบันทึกข้อมูลนักเรียน", 9));
    EXPECT_EQ(fill(QStringLiteral("87.5\t-3\t1e3\n+2\t.5\t10"), "r1c1", PageMode::sequential), "เสร็จสิ้น");
    expected = {{"r1c1", "87.5"}, {"r1c2", "-3"}, {"r1c3", "1e3"},
                {"r2c1", "+2"},   {"r2c2", ".5"}, {"r2c3", "10"}};
    filled.clear();
    for (const auto& [id, text] : page.inputValues())
        if (!text.empty())
            filled[id] = text;
    EXPECT_EQ(filled, expected);
}

} // namespace
} // namespace karvo::linux_desktop::portal

int main(int argc, char** argv) {
    return karvo::e2e::runEndToEndTests(argc, argv, [] {
        QCoreApplication::setOrganizationName(QStringLiteral("karvo-tests"));
        return RUN_ALL_TESTS();
    });
}
