#include "ClipboardMonitor.h"

namespace karvo {

ClipboardMonitor::ClipboardMonitor(Platform& platform, QObject* parent)
    : QObject(parent), platform_(platform) {
    connect(&timer_, &QTimer::timeout, this, &ClipboardMonitor::checkClipboard);
    timer_.start(pollMilliseconds);
}

void ClipboardMonitor::checkClipboard() {
    const auto text = platform_.pasteboardString();
    if (!text)
        return;
    const QString found = QString::fromStdString(*text);
    if (found.normalized(QString::NormalizationForm_C) ==
        clipboardContent_.normalized(QString::NormalizationForm_C))
        return;
    clipboardContent_ = found;
    emit clipboardContentChanged(found);
}

} // namespace karvo
