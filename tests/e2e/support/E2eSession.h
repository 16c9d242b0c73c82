#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace karvo::e2e {

// The environment that tests/e2e/run-e2e.sh brings up, as the tests see it.
class E2eSession {
public:
    // False outside run-e2e.sh (the tests then skip rather than touch a real desktop).
    static bool available();
    static QString siteUrl(const QString& page);

    // Opens url in a fresh tab of the test Chromium, closing the others.
    static bool openInChromium(const QString& url);
    // Gives the Chromium window the keyboard focus, as a user's click would.
    static bool focusChromiumWindow();

    // This process's clipboard (GUI thread). The clipboard stays ours while the process
    // runs its event loop, so other processes can read it.
    static void setClipboardText(const QString& text);
    static std::optional<QString> clipboardText();

    // Runs this thread's event loop until done() or the time is up; true when done.
    template <typename Done>
    static bool waitUntil(Done done, std::chrono::milliseconds timeout);

private:
    static void processEventsFor(std::chrono::milliseconds slice);
};

template <typename Done>
bool E2eSession::waitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        processEventsFor(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace karvo::e2e
