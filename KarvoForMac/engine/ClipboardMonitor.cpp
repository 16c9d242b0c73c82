#include "ClipboardMonitor.h"

namespace karvo {

ClipboardMonitor::ClipboardMonitor(Clipboard& clipboard, QObject* parent)
    : QObject(parent), clipboard_(clipboard) {
    connect(&timer_, &QTimer::timeout, this, &ClipboardMonitor::checkClipboard);
    timer_.start(pollMilliseconds);
}

void ClipboardMonitor::checkClipboard() {
    if (heldByRun_)
        return;
    // The text is read only when the clipboard changed since the last look (where the desktop
    // numbers its changes): an idle clipboard of megabytes costs nothing twice a second.
    const auto generation = clipboard_.clipboardGeneration();
    if (generation && generation == lastGeneration_)
        return;
    lastGeneration_ = generation;
    // A password manager's copy is never shown.
    if (clipboard_.clipboardConcealed())
        return;
    const auto text = clipboard_.pasteboardString();
    if (!text || *text == lastRead_)
        return;
    lastRead_ = *text;
    const QString found = QString::fromStdString(*text);
    QString composed = found.normalized(QString::NormalizationForm_C);
    if (composed == composedContent_)
        return;
    clipboardContent_ = found;
    composedContent_ = std::move(composed);
    emit clipboardContentChanged(found);
}

} // namespace karvo
