#pragma once

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace karvo {

// Parsed rows kept compactly for the preview: every cell's text back to back in one
// buffer, plus one offset a cell and one a row. A clipboard of many rows then costs little
// more than its own text, and a row's cells are only turned into display strings when the
// row is painted.
class PreviewTable {
public:
    PreviewTable() = default;
    explicit PreviewTable(const Rows& rows);

    qsizetype rowCount() const { return qsizetype(rowStarts_.size()); }
    // The most cells in any row.
    qsizetype columnCount() const { return columnCount_; }
    qsizetype cellCount(qsizetype row) const;
    QString cell(qsizetype row, qsizetype column) const;

    // Bytes held, for the figures of large clipboards.
    std::size_t memoryBytes() const;

private:
    std::string text_;
    std::vector<std::uint32_t> cellStarts_; // into text_, one a cell
    std::vector<std::uint32_t> rowStarts_;  // into cellStarts_, one a row
    qsizetype columnCount_ = 0;
};

} // namespace karvo
