#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>

#include "AtspiLoop.h"
#include "CrossThreadCall.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace karvo::e2e {

// The environment that tests/e2e/run-e2e.sh brings up (X11), or tests/e2e/wayland-e2e.sh
// inside the headless sway of tests/wayland/sway-session.sh, as the tests see it.
class E2eSession {
public:
    // False outside those scripts (the tests then skip rather than touch a real desktop).
    static bool available();
    // Inside the sway session: windows are sway's, the clipboard the compositor's.
    static bool onSway();
    static QString siteUrl(const QString& page);

    // Opens url in a fresh tab of the test Chromium, closing the others.
    static bool openInChromium(const QString& url);
    // The browser the tests drive: run-e2e.sh's Chromium, or the one a test named with
    // useBrowser (a Firefox it started); 0 names run-e2e.sh's again.
    static qint64 testBrowserPid();
    static void useBrowser(qint64 pid);
    // Gives the test browser's window the keyboard focus, as a user's click would.
    static bool focusTestBrowser();
    // The test browser's window title as the display server holds it (no accessibility read).
    static std::optional<QString> testBrowserTitle();
    // The same for the window of another browser process (Chromium or Firefox).
    static bool focusBrowserWindow(qint64 pid);
    static std::optional<QString> browserWindowTitle(qint64 pid);
    // A left click at this screen point, as the teacher's mouse would.
    static bool clickAt(int x, int y);
    // Switches the X keyboard to this layout alone (setxkbmap); gives the layout it had, none
    // when either could not be done.
    static std::optional<QString> setKeyboardLayout(const QString& layout);
    // Ends a program a test started: asked first, then killed if it has not ended in 5 s.
    static void endProgram(QProcess& process);
    // Runs xdotool with these arguments (keys the user presses, windows they bring forward).
    static bool xdotool(const QStringList& arguments, QString* output = nullptr);

    // This process's clipboard (GUI thread). The clipboard stays ours while the process
    // runs its event loop, so other processes can read it. On sway, wl-copy holds it (a
    // client without a focused window cannot set it).
    static void setClipboardText(const QString& text);
    static std::optional<QString> clipboardText();
    // Every format at once, as a spreadsheet's copy offers them; and every format read back
    // (Qt's own made-up ones left out).
    static void setClipboardFormats(const std::map<QString, QByteArray>& formats);
    static std::map<QString, QByteArray> clipboardFormats();

    // For QTest::qWaitFor: done() looked at only every `interval`, for a done() that costs the
    // machine (a read of another process's window); the last answer holds in between.
    template <typename Done>
    static auto lookingEvery(std::chrono::milliseconds interval, Done done) {
        return [interval, done = std::move(done), nextLook = std::chrono::steady_clock::time_point(),
                met = false]() mutable {
            if (std::chrono::steady_clock::now() >= nextLook) {
                met = done();
                nextLook = std::chrono::steady_clock::now() + interval;
            }
            return met;
        };
    }

    // Runs work on the AT-SPI thread while this thread keeps serving its event loop: an
    // application being read may first ask for our clipboard, and a blocked GUI thread
    // would hold both sides until the timeouts.
    template <typename T>
    static std::optional<T> onAtspi(linux_desktop::AtspiLoop& loop, std::function<T()> work,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(15));
};

template <typename T>
std::optional<T> E2eSession::onAtspi(linux_desktop::AtspiLoop& loop, std::function<T()> work,
                                     std::chrono::milliseconds timeout) {
    static const auto gate = std::make_shared<CallGate>(); // never closed: the loop outlives the test
    auto call = std::make_shared<PendingCall<T>>(gate);
    loop.post([call, work = std::move(work)] {
        if (call->begin())
            call->finish(work());
    });
    // Given up below when not in by then.
    static_cast<void>(QTest::qWaitFor([&] { return call->settled(); }, static_cast<int>(timeout.count())));
    return call->wait(PendingCall<T>::Clock::now(), CallCaptures::owned);
}

} // namespace karvo::e2e
