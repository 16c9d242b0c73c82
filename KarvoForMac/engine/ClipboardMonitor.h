#pragma once

#include "Clipboard.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

namespace karvo {

// Publishes the plain text on the pasteboard: twice a second on the main thread it asks whether
// the clipboard changed, and reads the text only then. Concealed content is never published.
class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString clipboardContent READ clipboardContent NOTIFY clipboardContentChanged)

public:
    static constexpr int pollMilliseconds = 500;

    explicit ClipboardMonitor(Clipboard& clipboard, QObject* parent = nullptr);

    QString clipboardContent() const { return clipboardContent_; }
    // One poll: an unchanged clipboard is not read; no text, or concealed content, leaves the
    // last one published; a text canonically equivalent to it publishes nothing.
    void checkClipboard();
    // While a fill run holds the pasteboard its values are not the teacher's copy: polls
    // read nothing, and the first poll after it reads whatever is there then.
    void setHeldByRun(bool held) { heldByRun_ = held; }

signals:
    void clipboardContentChanged(const QString& clipboardContent);

private:
    Clipboard& clipboard_;
    QString clipboardContent_;
    // The last text read as it came, and the published text in composed form: an unchanged
    // clipboard (every poll, most of the time) costs one byte comparison, not two
    // normalisations of what may be megabytes.
    std::string lastRead_;
    QString composedContent_;
    std::optional<std::uint64_t> lastGeneration_;
    QTimer timer_;
    bool heldByRun_ = false;
};

} // namespace karvo
