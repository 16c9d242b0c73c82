/*
 * Holds the parsed rows and measures the widest one once, at construction; a position outside a
 * row's own cells reads as empty text.
 */
#include "PreviewTable.h"

#include <algorithm>

namespace karvo {

PreviewTable::PreviewTable(Rows rows) : rows_(std::move(rows)) {
    for (const Row row : rows_)
        columnCount_ = std::max(columnCount_, qsizetype(row.size()));
}

qsizetype PreviewTable::cellCount(qsizetype row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    return qsizetype(rows_[std::size_t(row)].size());
}

QString PreviewTable::cell(qsizetype row, qsizetype column) const {
    // cellCount gives 0 for a row out of range, so this test guards both indexes.
    if (column < 0 || column >= cellCount(row))
        return {};
    const std::string_view text = rows_[std::size_t(row)][std::size_t(column)];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace karvo
