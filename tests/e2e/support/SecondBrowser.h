#pragma once

#include <QProcess>
#include <QString>

namespace karvo::e2e {

// Another application's window: a second Chromium, its own process and profile, showing
// one page. It takes the keyboard when brought to the front; it goes with this object.
class SecondBrowser {
public:
    explicit SecondBrowser(const QString& url);
    ~SecondBrowser();

    SecondBrowser(const SecondBrowser&) = delete;
    SecondBrowser& operator=(const SecondBrowser&) = delete;

    // Waits until its window shows a page whose title is title.
    bool shows(const QString& title);
    // Its window's title now, as the display server holds it.
    QString title();
    // Raises its window and gives it the keyboard, as the user's click would.
    bool toFront();
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QString title_;
};

} // namespace karvo::e2e
