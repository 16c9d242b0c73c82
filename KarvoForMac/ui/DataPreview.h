#pragma once

#include "PreviewTable.h"

#include <QPainterPath>
#include <QWidget>

#include <memory>

class QLabel;

namespace karvo {

class PreviewHeader;
class PreviewRowsArea;

// The copied rows as a small table with numbered columns and rows, or "ยังไม่มีข้อมูล"
// when there are none.
class DataPreview : public QWidget {
    Q_OBJECT
public:
    explicit DataPreview(QWidget* parent = nullptr);

    void setTable(std::shared_ptr<const PreviewTable> table);
    const PreviewTable& table() const { return *table_; }

    bool isEmptyShown() const;
    double numberWidth() const { return numberWidth_; }
    double cellWidth() const { return cellWidth_; }
    PreviewRowsArea* rowsArea() const { return rows_; }

    // The preview's rounded outline in the coordinates of one of its parts, so what they
    // paint stays inside the rounded box it sits in.
    QPainterPath outlineIn(const QWidget* part) const;
    static constexpr qreal cornerRadius = 8;

private:
    std::shared_ptr<const PreviewTable> table_;
    double numberWidth_ = 0;
    double cellWidth_ = 0;
    QLabel* empty_;
    PreviewHeader* header_;
    PreviewRowsArea* rows_;
};

// Column numbers over the preview's cells.
class PreviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit PreviewHeader(QWidget* parent = nullptr);
    void setColumns(qsizetype columns, double numberWidth, double cellWidth);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype columns_ = 0;
    double numberWidth_ = 0;
    double cellWidth_ = 0;
};

} // namespace karvo
