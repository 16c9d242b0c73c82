// The portal session's steps against our stand-in of the portal on a private bus (run under
// dbus-run-session): the versions Debian 12 does not have (restore tokens), a refusal, a
// session the desktop ends.
#include "FakePortal.h"
#include "PortalKeyboard.h"
#include "RemoteDesktopPortal.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace karvo::linux_desktop::portal {
namespace {

using State = RemoteDesktopPortal::State;
using test::FakePortal;

class PortalSession : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }

    // Asks and serves events until the session is set up; the state it ends in.
    static State askAndWait(RemoteDesktopPortal& portal) {
        portal.ask();
        (void)QTest::qWaitFor([&] { return portal.state() != State::asking; }, 5000);
        return portal.state();
    }
    static QString storedToken() {
        return QSettings().value(RemoteDesktopPortal::restoreTokenKey).toString();
    }
};

TEST_F(PortalSession, PersistentPortalGetsTheKeptTokenBackAndTheNewOneIsKept) {
    FakePortal fake(2);
    {
        RemoteDesktopPortal portal;
        EXPECT_EQ(portal.version(), 2u);
        ASSERT_EQ(askAndWait(portal), State::ready);
        const QVariantMap first = fake.lastSelectDevicesOptions();
        EXPECT_EQ(first.value("types").toUInt(), 1u) << "keyboard only";
        EXPECT_EQ(first.value("persist_mode").toUInt(), 2u) << "until the teacher revokes it";
        EXPECT_FALSE(first.contains("restore_token"));
        EXPECT_EQ(storedToken(), "token-1");
    }
    // The next start of the application hands the kept token in; the answer's token replaces it.
    RemoteDesktopPortal portal;
    ASSERT_EQ(askAndWait(portal), State::ready);
    EXPECT_EQ(fake.lastSelectDevicesOptions().value("restore_token").toString(), "token-1");
    EXPECT_EQ(storedToken(), "token-2");
}

TEST_F(PortalSession, FirstPortalVersionIsAskedNothingItDoesNotKnow) {
    FakePortal fake(1);
    QSettings().setValue(RemoteDesktopPortal::restoreTokenKey, "left-from-a-newer-desktop");
    RemoteDesktopPortal portal;
    ASSERT_EQ(askAndWait(portal), State::ready);
    const QVariantMap options = fake.lastSelectDevicesOptions();
    EXPECT_EQ(options.value("types").toUInt(), 1u);
    EXPECT_FALSE(options.contains("persist_mode"));
    EXPECT_FALSE(options.contains("restore_token"));
}

TEST_F(PortalSession, KeysGoOnlyOnceReadyShiftFirstControlAroundShortcuts) {
    FakePortal fake(1);
    RemoteDesktopPortal portal;
    PortalKeyboard keys(portal);
    keys.press(Key::tab);
    EXPECT_TRUE(fake.keys().empty()) << "nothing before consent";
    ASSERT_EQ(askAndWait(portal), State::ready);
    keys.press(Key::selectAll);
    keys.typeKeysyms({'1', '.'});
    const std::vector<FakePortal::KeyEvent> expected = {
        {true, 42, true},   {true, 42, false}, // mutter drops a session's first key
        {true, 29, true},   {true, 30, true},    {true, 30, false},  {true, 29, false},
        {false, '1', true}, {false, '1', false}, {false, '.', true}, {false, '.', false},
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.keys().size() >= expected.size(); }, 5000));
    EXPECT_EQ(fake.keys(), expected);
}

// The call's own deadline is 2 s; the compositor took the press but answers later.
TEST_F(PortalSession, APressWhoseCallTimedOutIsStillReleased) {
    FakePortal fake(1);
    RemoteDesktopPortal portal;
    PortalKeyboard keys(portal);
    ASSERT_EQ(askAndWait(portal), State::ready);
    const auto sessionKeys = fake.keys().size(); // the session's first Shift

    const std::chrono::milliseconds late{2300};
    fake.answerPressesLate(1, late);
    keys.press(Key::tab);
    fake.answerPressesLate(1, late);
    keys.typeKeysyms({'7', '5'});
    const std::vector<FakePortal::KeyEvent> expected = {
        {true, 15, true},
        {true, 15, false}, // Tab, released though its press timed out
        {false, '7', true},
        {false, '7', false}, // released too; nothing typed after it
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.keys().size() >= sessionKeys + expected.size(); }, 10000));
    const auto all = fake.keys();
    EXPECT_EQ(std::vector(all.begin() + static_cast<std::ptrdiff_t>(sessionKeys), all.end()), expected);
}

TEST_F(PortalSession, RefusalIsToldOnceThenTheNextRunAsksAgain) {
    FakePortal fake(1);
    fake.setConsentAnswer(1);
    RemoteDesktopPortal portal;
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.state() != State::asking; }, 5000));
    EXPECT_EQ(portal.state(), State::refused);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.sessionsClosed() == 1; }, 5000));
    EXPECT_EQ(fake.sessionsClosed(), 1) << "the refused session is closed";
    EXPECT_FALSE(portal.notifyKeycode(15, true));
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentRefused);

    fake.setConsentAnswer(0);
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.state() == State::ready; }, 5000));
    EXPECT_EQ(portal.consent(true), Refusal::none);
}

TEST_F(PortalSession, SessionTheDesktopEndsIsAskedForAgain) {
    FakePortal fake(1);
    RemoteDesktopPortal portal;
    ASSERT_EQ(askAndWait(portal), State::ready);
    fake.closeSession();
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.state() != State::ready; }, 5000));
    EXPECT_EQ(portal.state(), State::idle);
    EXPECT_FALSE(portal.notifyKeycode(15, true));
    EXPECT_EQ(portal.consent(true), Refusal::portalConsentAsked);
}

TEST_F(PortalSession, NoPortalOnTheBusIsMissing) {
    RemoteDesktopPortal portal;
    EXPECT_FALSE(portal.version().has_value());
    EXPECT_EQ(portal.consent(true), Refusal::portalMissing);
    EXPECT_EQ(portal.state(), State::missing);
}

} // namespace
} // namespace karvo::linux_desktop::portal

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Settings in a folder of their own, gone after the run.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("karvo-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("PortalSessionTest"));
    return RUN_ALL_TESTS();
}
