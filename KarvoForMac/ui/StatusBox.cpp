/*
 * Stacks a message, a thin progress bar and a hint on a tinted panel. setStatus changes the text
 * and tint, setProgress the bar and the visibility of bar and hint; neither touches what the other
 * set.
 */
#include "StatusBox.h"

#include "FillMessages.h"
#include "Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace karvo {

StatusBox::StatusBox(QWidget* parent)
    : RoundedPanel([](const QPalette& p) { return statusBackground(StatusKind::idle, p); }, 8, parent),
      label_(new QLabel), progress_(new QProgressBar), hint_(new QLabel(messages::stopKeyHint())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    label_->setFont(textFont(TextStyle::headline));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // Keeps the box its full height while the message is empty.
    label_->setMinimumHeight(label_->fontMetrics().height());
    layout->addWidget(label_);

    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->setAccessibleName(QStringLiteral("ความคืบหน้า"));
    progress_->hide();
    layout->addWidget(progress_);

    hint_->setFont(textFont(TextStyle::caption));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->hide();
    layout->addWidget(hint_);
}

void StatusBox::setStatus(StatusKind kind, const QString& message) {
    label_->setText(message);
    label_->setAccessibleName(message);
    kind_ = kind;
    // The lambda captures the kind rather than a colour, so the tint is worked out again for
    // whatever palette is current.
    setFill([kind](const QPalette& p) { return statusBackground(kind, p); });
}

QString StatusBox::message() const { return label_->text(); }

void StatusBox::setStopKeyHeard(bool heard) { hint_->setText(messages::stopKeyHint(heard)); }

void StatusBox::setProgress(bool running, int done, int total) {
    // A range of 0 to 0 would make QProgressBar show a busy indicator, so the bar is hidden when
    // total is 0.
    const bool show = running && total > 0;
    if (show) {
        progress_->setRange(0, total);
        // QProgressBar ignores values outside its range; clamping turns 12 of 10 into a full bar.
        progress_->setValue(std::clamp(done, 0, total));
    }
    progress_->setVisible(show);
    hint_->setVisible(running);
}

} // namespace karvo
