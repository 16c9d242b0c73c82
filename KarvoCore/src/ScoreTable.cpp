/*
 * Translates between page identifiers and row and column pairs, with one grammar for each score
 * page. The two tables are built on first use and searched in order, by window title or by input
 * identifier. cell() reads what fieldID() writes: for a catalogue table and a column in its range,
 * the result is the same cell again. Text that does not fit the grammar gives nullopt, not an
 * exception.
 */
#include "KarvoCore/ScoreTable.h"

#include "AsciiDigit.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace karvo {
namespace {

// ASCII digits with an optional leading sign, fitting int64; leading zeros are fine.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Just one sign was dropped, so "+-5" still has a sign here and is refused, as is a sign
    // alone.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return std::nullopt;
    // from_chars takes a minus sign but no plus sign.
    const char* begin = text.front() == '-' ? text.data() : digits.data();
    const char* end = text.data() + text.size();
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number past int64, such as 9223372036854775808, sets ec and is refused instead of
    // wrapping.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// The row as "%02d" prints it: zero-padded to two places, so negative numbers get no padding.
std::string printRow(std::int64_t row) {
    // The longest int64 takes 20 characters with its sign, so 24 leave room for the padding zero;
    // no terminator is needed, since the string is built from a range.
    char text[24];
    char* end = text;
    // 5 becomes "05", while 12 and -3 print as they are.
    if (row >= 0 && row < 10)
        *end++ = '0';
    end = std::to_chars(end, text + sizeof text, row).ptr;
    return std::string(text, end);
}

} // namespace

const ScoreTable& ScoreTable::characteristics() {
    static const ScoreTable table{"คุณลักษณะอันพึงประสงค์", "TblTranscriptsQTableControlRepeater", "Q", 10,
                                  "ctl00_PageContent_CheckBox"};
    return table;
}

const ScoreTable& ScoreTable::reading() {
    static const ScoreTable table{"คิดวิเคราะห์", "TblTranscriptsLTableControlRepeater", "L", 5,
                                  "ctl00_PageContent_Check"};
    return table;
}

const std::array<ScoreTable, 2>& ScoreTable::all() {
    static const std::array<ScoreTable, 2> tables{characteristics(), reading()};
    return tables;
}

std::optional<ScoreTable> ScoreTable::find(WindowTitle title) {
    // The table's title may stand anywhere in the window title, and the first table that fits
    // wins.
    for (const ScoreTable& table : all())
        if (title.text.find(table.title) != std::string_view::npos)
            return table;
    return std::nullopt;
}

std::optional<std::pair<ScoreTable, SheetCell>> ScoreTable::find(FieldID field) {
    for (const ScoreTable& table : all())
        if (auto cell = table.cell(field.text))
            return std::pair{table, *cell};
    return std::nullopt;
}

std::optional<SheetCell> ScoreTable::cell(std::string_view domIdentifier) const {
    const std::string marker = repeater + "_ctl";
    // Text before the marker is ignored, so the page's prefix does not matter.
    const auto at = domIdentifier.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = domIdentifier.substr(at + marker.size());

    std::array<std::string_view, 2> pieces;
    std::size_t count = 0;
    // Cuts the rest at underscores and skips empty pieces: "05_Q3" and "05__Q3" both give "05" and
    // "Q3", while a third non-empty piece refuses the identifier.
    while (!rest.empty()) {
        const auto underscore = std::min(rest.find('_'), rest.size());
        if (underscore > 0) {
            if (count == pieces.size())
                return std::nullopt;
            pieces[count++] = rest.substr(0, underscore);
        }
        // For the last piece, underscore equals the size of the rest, so the min keeps the cut
        // from running past the end.
        rest.remove_prefix(std::min(underscore + 1, rest.size()));
    }
    if (count != pieces.size())
        return std::nullopt;

    const auto row = parseInteger(pieces[0]);
    // The prefix check also guarantees that substr below starts inside the piece.
    if (!row || !pieces[1].starts_with(field))
        return std::nullopt;
    const auto column = parseInteger(pieces[1].substr(field.size()));
    // Columns count from 1 to this table's own limit, so "Q11" is refused where columns is 10; the
    // row has no such limit.
    if (!column || *column < 1 || *column > columns)
        return std::nullopt;
    return SheetCell{*row, *column};
}

std::string ScoreTable::fieldID(SheetCell cell) const {
    // Row 5, column 3 of the "Q" table ends in "_ctl05_Q3".
    return "ctl00_PageContent_" + repeater + "_ctl" + printRow(cell.row) + "_" + field +
           std::to_string(cell.column);
}

std::string ScoreTable::checkboxID(std::int64_t column) const { return checkbox + std::to_string(column); }

} // namespace karvo

std::size_t std::hash<karvo::SheetCell>::operator()(const karvo::SheetCell& c) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(c.row);
    // The shifted row hash makes the order of the fields count; a plain xor would give (1, 2) and
    // (2, 1) the same hash.
    h ^= std::hash<std::int64_t>{}(c.column) + static_cast<std::size_t>(0x9e3779b97f4a7c15ULL) + (h << 6) +
         (h >> 2);
    return h;
}
