/*
 * Paints the preview's rows directly onto a scroll viewport, so the work of a repaint follows the
 * rows in view and not the size of the table. Row count and font give the content height, which
 * sets both the size hint and the scroll range; the scroll position then picks the rows to paint.
 * These must be worked out again when the table, the viewport size or the font changes.
 */
#include "PreviewRowsArea.h"

#include "ContentLayout.h"
#include "DataPreview.h"
#include "PreviewLayout.h"
#include "Theme.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace karvo {

PreviewRowsArea::PreviewRowsArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With no background filled in, whatever lies behind shows through outside the rounded
    // outline.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void PreviewRowsArea::setTable(std::shared_ptr<const PreviewTable> table, double numberWidth,
                               double cellWidth) {
    table_ = std::move(table);
    numberWidth_ = numberWidth;
    cellWidth_ = cellWidth;
    verticalScrollBar()->setValue(0);
    // Both the scroll range and the size hint follow the new row count, so the range is reset here
    // and the layout is told next.
    updateScrollRange();
    updateGeometry();
    viewport()->update();
}

int PreviewRowsArea::lineHeight() const { return fontMetrics().height(); }

int PreviewRowsArea::contentHeight() const {
    const qsizetype rows = table_ ? table_->rowCount() : 0;
    // Spacing lies between rows, so zero rows would count as minus one gap; only the padding is
    // left.
    if (rows == 0)
        return 2 * previewRowsPadding;
    // Row counts past what an int can hold saturate; the view scrolls within that.
    const qint64 height =
        2 * previewRowsPadding + rows * qint64(lineHeight()) + (rows - 1) * qint64(previewRowSpacing);
    return int(std::min<qint64>(height, std::numeric_limits<int>::max()));
}

std::pair<qsizetype, qsizetype> PreviewRowsArea::visibleRows() const {
    const qsizetype rows = table_ ? table_->rowCount() : 0;
    // The range is inclusive, so a last row below the first makes a loop over it run zero times.
    if (rows == 0)
        return {0, -1};
    const qint64 pitch = lineHeight() + previewRowSpacing;
    const qint64 top = verticalScrollBar()->value() - previewRowsPadding;
    const qint64 bottom = top + viewport()->height();
    // With a pitch of 18, a scroll of 40 and a height of 84, top is 36 and bottom 120, giving rows
    // 2 to 6. Clamping covers the padding, where top is negative or bottom lies past the last row.
    const qsizetype first = qsizetype(std::clamp<qint64>(top / pitch, 0, rows - 1));
    const qsizetype last = qsizetype(std::clamp<qint64>(bottom / pitch, 0, rows - 1));
    return {first, last};
}

QSize PreviewRowsArea::sizeHint() const {
    return {contentInnerWidth, std::min(contentHeight(), previewRowsMaxHeight)};
}

QSize PreviewRowsArea::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PreviewRowsArea::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(lineHeight() + previewRowSpacing);
}

void PreviewRowsArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void PreviewRowsArea::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The line height comes from the font, so the scroll range and the size hint both go stale
    // when it changes.
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
        updateGeometry();
    }
}

void PreviewRowsArea::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (auto* preview = qobject_cast<DataPreview*>(parentWidget())) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter draws on the viewport, so the outline is asked for in the viewport's
        // coordinates and stays put while the rows scroll.
        painter.setClipPath(preview->outlineIn(viewport()));
    }
    const SystemColours colours = systemColours(palette());
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width();

    // The row-number stripe runs the full height of the padded lines.
    const QRectF stripe(0, -scroll, numberWidth_, contentHeight());
    painter.fillRect(stripe, withOpacity(colours.accent, 0.12));
    painter.fillRect(QRectF(numberWidth_ - 1, stripe.top(), 1, stripe.height()),
                     withOpacity(colours.accent, 0.35));

    if (!table_ || table_->rowCount() == 0)
        return;
    const QFontMetrics metrics = fontMetrics();
    const int line = lineHeight();
    const auto [first, last] = visibleRows();
    for (qsizetype row = first; row <= last; ++row) {
        const qreal top = previewRowsPadding + row * qreal(line + previewRowSpacing) - scroll;
        painter.setPen(colours.accent);
        painter.drawText(QRectF(0, top, numberWidth_ - previewNumberPadding, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
        painter.setPen(palette().color(QPalette::Text));
        // The row's own cell count bounds the loop, so a row shorter than the widest one leaves
        // the rest blank.
        const qsizetype cells = table_->cellCount(row);
        for (qsizetype column = 0; column < cells; ++column) {
            const qreal left = numberWidth_ + column * cellWidth_ + previewCellPadding;
            if (left >= width)
                break; // the rest of the row is past the right edge
            const qreal textWidth = cellWidth_ - previewCellPadding;
            const QString text =
                metrics.elidedText(table_->cell(row, column), Qt::ElideRight, int(textWidth));
            // Single-line drawing turns line breaks inside a cell into spaces, which keeps the
            // text within its row.
            painter.drawText(QRectF(left, top, textWidth, line),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}

} // namespace karvo
