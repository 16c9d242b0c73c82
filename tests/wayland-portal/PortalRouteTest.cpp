// The portal route on headless mutter: the real consent dialog, answered through AT-SPI as
// the teacher would answer it, then values typed into Chromium running as a native Wayland
// client. Runs inside tests/wayland-portal/mutter-session.sh.
#include "AtspiLoop.h"
#include "ChromiumPage.h"
#include "E2eMain.h"
#include "E2eSession.h"
#include "PortalKeyboard.h"
#include "RemoteDesktopPortal.h"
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
using e2e::ChromiumPage;
using e2e::E2eSession;
using State = RemoteDesktopPortal::State;

bool inTestBed() { return qEnvironmentVariableIsSet("KARVO_PORTAL_RUN_DIR") && E2eSession::available(); }

// The consent dialog's answer, given through AT-SPI by tools/accept-consent.py.
class DialogAnswer {
public:
    explicit DialogAnswer(bool refuse) {
        QStringList arguments{qEnvironmentVariable("KARVO_PORTAL_TOOLS") + "/tools/accept-consent.py",
                              QStringLiteral("--timeout"), QStringLiteral("40")};
        if (refuse)
            arguments << QStringLiteral("--refuse");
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
        E2eSession::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 45s);
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

std::string input(int item, int heading) {
    return "ctl00_PageContent_TblTranscriptsQTableControlRepeater_ctl0" + std::to_string(item) + "_Q" +
           std::to_string(heading);
}

TEST(PortalRoute, ConsentGivenInTheDialogThenEachScoreTypedIntoItsOwnField) {
    if (!inTestBed())
        GTEST_SKIP() << "runs inside tests/wayland-portal/mutter-session.sh";
    ChromiumPage page(AtspiLoop::start());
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
    ASSERT_TRUE(E2eSession::waitUntil([&] { return portal.state() != State::asking; }, 20s));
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
    ASSERT_TRUE(E2eSession::waitUntil([&] { return page.inputValues()[input(3, 2)] == "999"; }, 5s));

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
        E2eSession::waitUntil([&] { return done.load(); }, 30s);
        worker.join();
    }

    std::map<std::string, std::string> expected;
    for (const auto& [item, values] : rows)
        for (std::size_t i = 0; i < values.size(); ++i)
            expected[input(item, static_cast<int>(i) + 1)] = values[i];
    std::map<std::string, std::string> found;
    E2eSession::waitUntil(
        [&] {
            found.clear();
            for (const auto& [id, text] : page.inputValues())
                if (!text.empty())
                    found[id] = text;
            return found == expected;
        },
        5s);
    EXPECT_EQ(found, expected);
    portal.close();
    EXPECT_EQ(portal.state(), State::idle);
    EXPECT_FALSE(portal.notifyKeycode(42, true)) << "no keys once the session is closed";
}

TEST(PortalRoute, RefusedConsentIsToldOnceAndTheNextRunAsksAgain) {
    if (!inTestBed())
        GTEST_SKIP() << "runs inside tests/wayland-portal/mutter-session.sh";
    RemoteDesktopPortal portal;
    {
        DialogAnswer refusal(/*refuse=*/true);
        EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
        ASSERT_TRUE(refusal.given());
        ASSERT_TRUE(E2eSession::waitUntil([&] { return portal.state() != State::asking; }, 20s));
    }
    EXPECT_EQ(portal.state(), State::refused);
    EXPECT_FALSE(portal.notifyKeysym('1', true));
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentRefused);
    EXPECT_EQ(portal.state(), State::idle);

    DialogAnswer accept(/*refuse=*/false);
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    ASSERT_TRUE(accept.given());
    ASSERT_TRUE(E2eSession::waitUntil([&] { return portal.state() == State::ready; }, 20s));
    EXPECT_EQ(portal.consent(false), Refusal::none);
}

} // namespace
} // namespace karvo::linux_desktop::portal

int main(int argc, char** argv) {
    return karvo::e2e::runEndToEndTests(argc, argv, [] {
        QCoreApplication::setOrganizationName(QStringLiteral("karvo-tests"));
        return RUN_ALL_TESTS();
    });
}
