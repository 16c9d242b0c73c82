/*
 * Runs a separate Firefox on a temporary profile and registers its process with E2eSession as the
 * test browser. The constructor writes the preferences, launches the program and registers its
 * pid, but reports no failure itself; callers learn of one from started(), which otherwise polls
 * the window title. The destructor withdraws the registration, then ends the process.
 */
#include "FirefoxBrowser.h"

#include "E2eSession.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace karvo::e2e {

namespace {

constexpr const char* program = "firefox-esr";

// No first-run pages, notices or update checks that would open a tab or take the focus.
constexpr const char* preferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("app.update.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
)";

} // namespace

bool FirefoxBrowser::installed() { return !QStandardPaths::findExecutable(program).isEmpty(); }

FirefoxBrowser::FirefoxBrowser(const QString& url)
    : profile_(QDir(qEnvironmentVariable("KARVO_E2E_RUN_DIR")).filePath("firefox-XXXXXX")) {
    QFile prefs(QDir(profile_.path()).filePath("user.js"));
    if (!profile_.isValid() || !prefs.open(QIODevice::WriteOnly) || prefs.write(preferences) < 0)
        return; // no profile, no browser: started() says so
    // Closing flushes the buffered text; Firefox reads user.js as it starts, so this has to come
    // before start().
    prefs.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QDir(profile_.path()).filePath("firefox.log"));
    process_.start(QString::fromLatin1(program),
                   {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"),
                    QStringLiteral("--profile"), profile_.path(), url});
    // The pid exists only once the process has started, so a failed launch registers nothing.
    if (process_.waitForStarted(5000))
        E2eSession::useBrowser(process_.processId());
}

FirefoxBrowser::~FirefoxBrowser() {
    E2eSession::useBrowser(0);
    // Ended before the members are destroyed, since profile_ then removes the folder Firefox is
    // using.
    E2eSession::endProgram(process_);
}

bool FirefoxBrowser::started() {
    if (process_.state() != QProcess::Running)
        return false;
    const auto windowUp = [] {
        // A missing title counts as empty, which fails the suffix test and keeps the wait going.
        return E2eSession::testBrowserTitle().value_or(QString()).endsWith(QLatin1String("Mozilla Firefox"));
    };
    return QTest::qWaitFor(E2eSession::lookingEvery(std::chrono::milliseconds(300), windowUp), 40000);
}

} // namespace karvo::e2e
