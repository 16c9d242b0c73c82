#include "SecondBrowser.h"

#include "E2eSession.h"

#include <QDir>

namespace karvo::e2e {

SecondBrowser::SecondBrowser(const QString& url) {
    const QString profile = QDir(qEnvironmentVariable("KARVO_E2E_RUN_DIR")).filePath("chromium-second");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("chromium"),
                   {"--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-default-browser-check",
                    "--password-store=basic", "--disable-features=Translate,TranslateUI",
                    "--disable-session-crashed-bubble", "--window-position=200,150", "--window-size=800,500",
                    "--user-data-dir=" + profile, url});
}

SecondBrowser::~SecondBrowser() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QStringList SecondBrowser::window() const {
    return {"search", "--all", "--pid", QString::number(pid()), "--name", " - Chromium$"};
}

bool SecondBrowser::shows(const QString& title) {
    if (!process_.waitForStarted(5000))
        return false;
    title_ = title;
    return E2eSession::waitUntil(
        [&] {
            return E2eSession::xdotool(
                {"search", "--all", "--pid", QString::number(pid()), "--name", "^" + title + " - Chromium$"});
        },
        std::chrono::seconds(30), std::chrono::milliseconds(300));
}

QString SecondBrowser::title() {
    QString output;
    E2eSession::xdotool(window() << "getwindowname", &output);
    return output.section('\n', 0, 0);
}

bool SecondBrowser::toFront() {
    return E2eSession::xdotool(window() << "windowraise"
                                        << "windowfocus"
                                        << "--sync");
}

} // namespace karvo::e2e
