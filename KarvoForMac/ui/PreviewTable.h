#pragma once

#include <KarvoCore/Rows.h>

#include <QString>

#include <cstddef>

namespace karvo {

// The parsed rows as the preview reads them. It holds the rows themselves (their text once, with
// the cell and row offsets; shared, not copied), so a clipboard of many rows costs little more than
// its own text, and a row's cells are only turned into display strings when the row is painted.
class PreviewTable {
public:
    PreviewTable() = default;
    explicit PreviewTable(Rows rows);

    qsizetype rowCount() const { return qsizetype(rows_.size()); }
    // The most cells in any row.
    qsizetype columnCount() const { return columnCount_; }
    qsizetype cellCount(qsizetype row) const;
    const Rows& rows() const { return rows_; }
    QString cell(qsizetype row, qsizetype column) const;

    // Bytes held, for the figures of large clipboards.
    std::size_t memoryBytes() const { return rows_.memoryBytes(); }

private:
    Rows rows_;
    qsizetype columnCount_ = 0;
};

} // namespace karvo
