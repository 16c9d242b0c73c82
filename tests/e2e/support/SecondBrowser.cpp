/*
 * Starts a second Chromium on its own profile and finds its window by process id. The constructor
 * only launches; shows() waits for the process and then for the page's title, so call it before
 * title() and toFront(), which need the pid.
 */
#include "SecondBrowser.h"

#include "E2eSession.h"

#include <QDir>
#include <QFile>

namespace karvo::e2e {

namespace {

// The flags every test Chromium takes, kept with the bed's (tests/e2e/chromium.flags).
QStringList sharedChromiumFlags() {
    QFile list(QDir(qEnvironmentVariable("KARVO_E2E_TOOLS")).filePath("chromium.flags"));
    QStringList flags;
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return flags;
    // Empty lines are dropped and # marks a comment only as the first character; any other line
    // becomes one whole argument.
    for (const QString& line : QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            flags << line;
    return flags;
}

} // namespace

SecondBrowser::SecondBrowser(const QString& url) {
    const QString profile = QDir(qEnvironmentVariable("KARVO_E2E_RUN_DIR")).filePath("chromium-second");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments = sharedChromiumFlags();
    if (arguments.isEmpty())
        return; // no flags, no browser: shows() says so
    // The separate profile keeps this a process of its own; on a shared one Chromium would hand
    // the URL to the running instance and exit.
    arguments << "--window-position=200,150"
              << "--window-size=800,500"
              << "--user-data-dir=" + profile;
    if (E2eSession::onSway())
        arguments << "--ozone-platform=wayland";
    process_.start(QStringLiteral("chromium"), arguments << url);
}

SecondBrowser::~SecondBrowser() { E2eSession::endProgram(process_); }

bool SecondBrowser::shows(const QString& title) {
    if (!process_.waitForStarted(5000))
        return false;
    title_ = title;
    // The match is exact, suffix included: for the title "Form" the window must read "Form -
    // Chromium".
    return QTest::qWaitFor(E2eSession::lookingEvery(std::chrono::milliseconds(300),
                                                    [&] { return this->title() == title + " - Chromium"; }),
                           30000);
}

QString SecondBrowser::title() { return E2eSession::browserWindowTitle(pid()).value_or(QString()); }

bool SecondBrowser::toFront() { return E2eSession::focusBrowserWindow(pid()); }

} // namespace karvo::e2e
