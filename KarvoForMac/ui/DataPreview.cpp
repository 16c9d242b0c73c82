/*
 * Shows a parsed table either as a placeholder label or as a header strip above a scrolling body
 * of rows. New data enters through setTable, which works out the two column widths once and hands
 * the same pair to header and rows, so the column numbers stay over their cells. The parts paint
 * their own backgrounds and ask outlineIn for the shared rounded shape, which ties them to being
 * direct children of the preview.
 */
#include "DataPreview.h"

#include "ContentLayout.h"
#include "PreviewLayout.h"
#include "PreviewRowsArea.h"
#include "Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace karvo {

DataPreview::DataPreview(QWidget* parent)
    : QWidget(parent), table_(std::make_shared<PreviewTable>()),
      empty_(new QLabel(QStringLiteral("ยังไม่มีข้อมูล"))), header_(new PreviewHeader),
      rows_(new PreviewRowsArea) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    empty_->setContentsMargins(8, 8, 8, 8);
    empty_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    empty_->setAccessibleName(empty_->text());
    // Adding a part to the layout makes this widget its parent, which the qobject_cast in the
    // parts' painting depends on.
    layout->addWidget(empty_);
    layout->addWidget(header_);
    layout->addWidget(rows_);
    setTable(table_);
}

void DataPreview::setTable(std::shared_ptr<const PreviewTable> table) {
    // A null table becomes an empty one, so table_ can be dereferenced without a check.
    table_ = table ? std::move(table) : std::make_shared<PreviewTable>();
    const bool empty = table_->rowCount() == 0;
    // The cells share what the number column leaves over, so this width comes first: 12 rows need
    // two digits, giving 34.
    numberWidth_ = previewNumberWidth(table_->rowCount());
    cellWidth_ = previewCellWidth(numberWidth_, table_->columnCount());
    header_->setColumns(table_->columnCount(), numberWidth_, cellWidth_);
    rows_->setTable(table_, numberWidth_, cellWidth_);
    empty_->setVisible(empty);
    header_->setVisible(!empty);
    rows_->setVisible(!empty);
}

QPainterPath DataPreview::outlineIn(const QWidget* part) const {
    QPainterPath outline;
    // mapTo gives the part's origin in the preview. For a part 20 below the top the outline shifts
    // up by 20, so its corners fall where the preview's are.
    outline.addRoundedRect(QRectF(rect()).translated(-part->mapTo(this, QPoint())), cornerRadius,
                           cornerRadius);
    return outline;
}

// isHidden reads the label's own flag, so the answer holds before the window is shown, when
// isVisible would be false.
bool DataPreview::isEmptyShown() const { return !empty_->isHidden(); }

PreviewHeader::PreviewHeader(QWidget* parent) : QWidget(parent) {
    setFont(monospacedFont(TextStyle::caption));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PreviewHeader::setColumns(qsizetype columns, double numberWidth, double cellWidth) {
    columns_ = columns;
    numberWidth_ = numberWidth;
    cellWidth_ = cellWidth;
    update();
}

QSize PreviewHeader::sizeHint() const { return {contentInnerWidth, fontMetrics().height() + 6}; }
QSize PreviewHeader::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PreviewHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (auto* preview = qobject_cast<DataPreview*>(parentWidget())) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(preview->outlineIn(this));
    }
    const SystemColours colours = systemColours(palette());
    const QColor line = withOpacity(colours.accent, 0.35);
    painter.fillRect(rect(), withOpacity(colours.accent, 0.12));
    painter.fillRect(QRectF(numberWidth_ - 1, 0, 1, height()), line);
    painter.setPen(colours.accent);
    const QRectF text(0, 3, 0, height() - 6);
    for (qsizetype k = 1; k <= columns_; ++k) {
        const qreal left = numberWidth_ + (k - 1) * cellWidth_ + previewCellPadding;
        // Later columns start further right still, so the loop can end here.
        if (left >= width())
            break;
        painter.drawText(QRectF(left, text.top(), cellWidth_ - previewCellPadding, text.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(k));
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), line);
}

} // namespace karvo
