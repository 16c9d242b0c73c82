#include "PreviewTable.h"

#include <algorithm>
#include <limits>

namespace karvo {

PreviewTable::PreviewTable(const Rows& rows) {
    std::size_t bytes = 0, cells = 0;
    for (const Row& row : rows) {
        cells += row.size();
        for (const std::string& cell : row)
            bytes += cell.size();
    }
    // 32-bit offsets: a preview past 4 GiB of text stops at the last row that fits.
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    text_.reserve(std::min(bytes, limit));
    cellStarts_.reserve(std::min(cells, limit));
    rowStarts_.reserve(rows.size());
    for (const Row& row : rows) {
        std::size_t rowBytes = 0;
        for (const std::string& cell : row)
            rowBytes += cell.size();
        if (text_.size() + rowBytes > limit || cellStarts_.size() + row.size() > limit)
            break;
        rowStarts_.push_back(std::uint32_t(cellStarts_.size()));
        for (const std::string& cell : row) {
            cellStarts_.push_back(std::uint32_t(text_.size()));
            text_ += cell;
        }
        columnCount_ = std::max(columnCount_, qsizetype(row.size()));
    }
}

qsizetype PreviewTable::cellCount(qsizetype row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    const std::size_t end =
        std::size_t(row) + 1 < rowStarts_.size() ? rowStarts_[row + 1] : cellStarts_.size();
    return qsizetype(end - rowStarts_[row]);
}

QString PreviewTable::cell(qsizetype row, qsizetype column) const {
    if (column < 0 || column >= cellCount(row))
        return {};
    const std::size_t index = rowStarts_[row] + std::size_t(column);
    const std::size_t begin = cellStarts_[index];
    const std::size_t end = index + 1 < cellStarts_.size() ? cellStarts_[index + 1] : text_.size();
    return QString::fromUtf8(text_.data() + begin, qsizetype(end - begin));
}

std::size_t PreviewTable::memoryBytes() const {
    return text_.capacity() + cellStarts_.capacity() * sizeof(std::uint32_t) +
           rowStarts_.capacity() * sizeof(std::uint32_t);
}

} // namespace karvo
