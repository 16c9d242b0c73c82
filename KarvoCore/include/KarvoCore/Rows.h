#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace karvo {

struct RowsStorage;

// Walks a sequence by index; dereferencing gives the element by value (a view). Holder is how the
// iterator keeps the sequence: a pointer to an owner, or a copy of a light view, so that iterators of a
// row stay valid after the row view they came from is gone.
template <class Sequence, class Holder = const Sequence*>
class IndexIterator {
public:
    using value_type = decltype(std::declval<const Sequence&>()[0]);
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;

    IndexIterator() = default;
    IndexIterator(Holder sequence, std::size_t index) : sequence_(sequence), index_(index) {}

    value_type operator*() const {
        if constexpr (std::is_pointer_v<Holder>)
            return (*sequence_)[index_];
        else
            return sequence_[index_];
    }
    IndexIterator& operator++() {
        ++index_;
        return *this;
    }
    IndexIterator operator++(int) {
        IndexIterator before = *this;
        ++index_;
        return before;
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.index_ == b.index_; }

private:
    Holder sequence_{};
    std::size_t index_ = 0;
};

// One row of Rows: a light view of its cells, valid while the Rows it came from (or a copy) lives.
class Row {
public:
    using value_type = std::string_view;
    using iterator = IndexIterator<Row, Row>;
    using const_iterator = iterator;

    Row() = default;
    Row(const RowsStorage* storage, std::size_t firstCell, std::size_t endCell)
        : storage_(storage), firstCell_(firstCell), endCell_(endCell) {}

    std::size_t size() const { return endCell_ - firstCell_; }
    bool empty() const { return endCell_ == firstCell_; }
    std::string_view operator[](std::size_t column) const;
    iterator begin() const { return {*this, 0}; }
    iterator end() const { return {*this, size()}; }

    friend bool operator==(const Row& a, const Row& b);

private:
    const RowsStorage* storage_ = nullptr;
    std::size_t firstCell_ = 0, endCell_ = 0;
};

// Clipboard text as rows of cells, exactly as copied (never trimmed); text is UTF-8. Rows may differ
// in length. The cells' text is held once, back to back, with the boundaries of cells and rows as
// offsets, so rows cost little more than their text. The storage is immutable and shared: copies are
// cheap and may cross threads; a Row and its cell views stay valid while any copy lives.
class Rows {
public:
    using value_type = Row;
    using iterator = IndexIterator<Rows>;
    using const_iterator = iterator;

    Rows() = default;
    // For tests and fixtures: Rows{{"90", "85"}, {"70"}}.
    Rows(std::initializer_list<std::initializer_list<std::string_view>> rows);
    explicit Rows(std::shared_ptr<const RowsStorage> storage);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t row) const;
    Row front() const { return (*this)[0]; }
    Row back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    // Heap bytes held: the capacities of the text and of the offsets (shared by all copies).
    std::size_t memoryBytes() const;

    friend bool operator==(const Rows& a, const Rows& b);

private:
    std::shared_ptr<const RowsStorage> storage_;
};

// Builds Rows cell by cell: addCell() appends to the current row, endRow() closes it (a row may have
// no cells). Cells added after the last endRow() form a last row of their own.
class RowsBuilder {
public:
    RowsBuilder();
    // Room for this much cell text, this many cells and rows, so that nothing is held twice.
    void reserve(std::size_t textBytes, std::size_t cells, std::size_t rows);
    void addCell(std::string_view text);
    void endRow();
    Rows build() &&;

private:
    std::shared_ptr<RowsStorage> storage_;
};

// Tabular text (any tab, LF or CR): rows at line breaks (CR LF, CR and LF each one break), cells at
// tabs, empty pieces kept. Otherwise one row of the pieces between white-space characters. Trailing
// rows without any text are dropped. Never fails.
Rows parseRows(std::string_view text);

} // namespace karvo
