#pragma once

#include "Platform.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

namespace karvo {

// Publishes the plain text on the pasteboard, polled twice a second on the main thread.
class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString clipboardContent READ clipboardContent NOTIFY clipboardContentChanged)

public:
    static constexpr int pollMilliseconds = 500;

    explicit ClipboardMonitor(Platform& platform, QObject* parent = nullptr);

    QString clipboardContent() const { return clipboardContent_; }
    // One poll: no text leaves the last one published; a text canonically equivalent to it
    // publishes nothing.
    void checkClipboard();
    // While a fill run holds the pasteboard its values are not the teacher's copy: polls
    // read nothing, and the first poll after it reads whatever is there then.
    void setHeldByRun(bool held) { heldByRun_ = held; }

signals:
    void clipboardContentChanged(const QString& clipboardContent);

private:
    Platform& platform_;
    QString clipboardContent_;
    // The last text read as it came, and the published text in composed form: an unchanged
    // clipboard (every poll, most of the time) costs one byte comparison, not two
    // normalisations of what may be megabytes.
    std::string lastRead_;
    QString composedContent_;
    QTimer timer_;
    bool heldByRun_ = false;
};

} // namespace karvo
