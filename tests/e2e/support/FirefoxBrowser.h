#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace karvo::e2e {

// A Firefox ESR of its own, on a fresh profile in the run folder, showing one page. While it
// lives it is the test browser (E2eSession::useBrowser); it closes with this object.
class FirefoxBrowser {
public:
    static bool installed();

    explicit FirefoxBrowser(const QString& url);
    ~FirefoxBrowser();

    FirefoxBrowser(const FirefoxBrowser&) = delete;
    FirefoxBrowser& operator=(const FirefoxBrowser&) = delete;

    // Waits until its window is up (the page itself is awaited over accessibility).
    bool started();

private:
    QTemporaryDir profile_;
    QProcess process_;
};

} // namespace karvo::e2e
