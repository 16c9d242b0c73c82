#pragma once

#include "PreviewTable.h"

#include <QAbstractScrollArea>

#include <memory>
#include <utility>

namespace karvo {

// The preview's rows: numbered lines on a row-number stripe, at most 84 high, scrolling
// beyond. Only the lines in view are laid out and painted.
class PreviewRowsArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PreviewRowsArea(QWidget* parent = nullptr);

    void setTable(std::shared_ptr<const PreviewTable> table, double numberWidth, double cellWidth);

    int lineHeight() const;
    int contentHeight() const;
    // First and last row in view (inclusive); {0, -1} with no rows.
    std::pair<qsizetype, qsizetype> visibleRows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateScrollRange();

    std::shared_ptr<const PreviewTable> table_;
    double numberWidth_ = 0;
    double cellWidth_ = 0;
};

} // namespace karvo
