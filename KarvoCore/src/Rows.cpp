/*
 * Builds and reads the flat storage that row views point into. A builder appends text and records
 * running totals as end offsets, then build() hands the storage to a Rows, whose rows are index
 * ranges into it. A default Rows has no storage, so its size is 0 and indexing it is not allowed.
 */
#include "KarvoCore/Rows.h"

#include "RowsStorage.h"

#include <algorithm>

namespace karvo {

std::string_view Row::operator[](std::size_t column) const { return storage_->cell(firstCell_ + column); }

bool operator==(const Row& a, const Row& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

Rows::Rows(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    RowsBuilder builder;
    for (const auto& row : rows) {
        for (std::string_view cell : row)
            builder.addCell(cell);
        builder.endRow();
    }
    *this = std::move(builder).build();
}

Rows::Rows(std::shared_ptr<const RowsStorage> storage) : storage_(std::move(storage)) {}

std::size_t Rows::size() const { return storage_ ? storage_->rowEnds.size() : 0; }

Row Rows::operator[](std::size_t row) const {
    return Row(storage_.get(), storage_->rowBegin(row), storage_->rowEnds[row]);
}

std::size_t Rows::memoryBytes() const {
    if (!storage_)
        return 0;
    return storage_->text.capacity() + storage_->cellEnds.memoryBytes() + storage_->rowEnds.memoryBytes();
}

// The layout is canonical (the cells' text back to back, the offsets that follow from it), so equal
// rows have equal storage.
bool operator==(const Rows& a, const Rows& b) {
    // An empty side may have null storage, so this test must come before the dereferences below.
    if (a.empty() || b.empty())
        return a.empty() == b.empty();
    const RowsStorage& x = *a.storage_;
    const RowsStorage& y = *b.storage_;
    return x.text == y.text && x.cellEnds == y.cellEnds && x.rowEnds == y.rowEnds;
}

RowsBuilder::RowsBuilder() : storage_(std::make_shared<RowsStorage>()) {}

void RowsBuilder::reserve(std::size_t textBytes, std::size_t cells, std::size_t rows) {
    storage_->text.reserve(textBytes);
    storage_->cellEnds.reserve(cells);
    storage_->rowEnds.reserve(rows);
}

void RowsBuilder::addCell(std::string_view text) {
    storage_->text.append(text);
    // Ends are totals so far: cells "90" and "85" record 2 and 4, and an empty cell repeats the
    // end before it.
    storage_->cellEnds.push_back(storage_->text.size());
}

void RowsBuilder::endRow() { storage_->rowEnds.push_back(storage_->cellEnds.size()); }

Rows RowsBuilder::build() && {
    const std::size_t rows = storage_->rowEnds.size();
    // Cells beyond the last row end belong to a row still open: after two cells, endRow() and a
    // third cell, 3 > 2, so that row is closed here.
    if (storage_->cellEnds.size() > (rows == 0 ? 0 : storage_->rowEnds[rows - 1]))
        endRow();
    // The move leaves the builder without storage, so it must not be used again.
    return Rows(std::move(storage_));
}

} // namespace karvo
