#include "KarvoCore/Rows.h"

#include "RowsStorage.h"
#include "WhiteSpaceSplit.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// Tab, LF and CR are grapheme clusters of their own (CR LF is one cluster, one line break), and in UTF-8
// their bytes never occur inside another character, so the tabular mode splits bytes; ill-formed bytes
// simply stay in their cell.

namespace karvo {
namespace {

bool contains(std::string_view text, char c) { return std::memchr(text.data(), c, text.size()) != nullptr; }

bool isTabular(std::string_view text) {
    return !text.empty() && (contains(text, '\t') || contains(text, '\n') || contains(text, '\r'));
}

// Trailing rows without text are the line breaks and tabs after the last byte of text, from the first
// line break on: cutting the text there drops them and keeps the empty cells that end the last row.
std::string_view withoutTrailingEmptyRows(std::string_view text) {
    const std::size_t last = text.find_last_not_of("\t\n\r");
    if (last == std::string_view::npos)
        return {};
    return text.substr(0, text.find_first_of("\n\r", last));
}

struct Separators {
    std::size_t tabs = 0, lineFeeds = 0, carriageReturns = 0, lineBreaks = 0;
};

// One pass the compiler can vectorise, so that the storage is sized exactly before it is filled.
Separators countSeparators(std::string_view text) {
    Separators n;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t lineFeedsAfterCarriageReturn = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        n.tabs += p[i] == '\t';
        n.lineFeeds += p[i] == '\n';
        n.carriageReturns += p[i] == '\r';
    }
    for (std::size_t i = 1; i < text.size(); ++i)
        lineFeedsAfterCarriageReturn += (p[i] == '\n') & (p[i - 1] == '\r');
    n.lineBreaks = n.lineFeeds + n.carriageReturns - lineFeedsAfterCarriageReturn;
    return n;
}

// Branch-free, since cells are short and separators come at random: every byte is written (a separator
// into a sink) and every cell and row end is stored at the current slot, which moves on only at a
// separator. A LF after a CR is neither text nor a separator.
template <bool withCarriageReturns, class Offset>
void splitInto(std::string_view text, char* out, Offset* cellEnds, Offset* rowEnds) {
    const char* const begin = out;
    char sink = 0;
    std::size_t cell = 0, row = 0;
    unsigned char previous = 0;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        const bool lineFeed = c == '\n';
        const bool lineBreak = withCarriageReturns ? (c == '\r') | (lineFeed & (previous != '\r')) : lineFeed;
        const bool cellEnd = lineBreak | (c == '\t');
        const bool isText = !(cellEnd | lineFeed);
        *(isText ? out : &sink) = byte;
        out += isText;
        cellEnds[cell] = static_cast<Offset>(out - begin);
        cell += cellEnd;
        rowEnds[row] = static_cast<Offset>(cell);
        row += lineBreak;
        previous = c;
    }
    cellEnds[cell] = static_cast<Offset>(out - begin);
    rowEnds[row] = static_cast<Offset>(cell + 1);
}

// Sizes the storage exactly, then lets fill write the text and the offsets through plain arrays:
// four-byte ones below 4 GiB of source text (offsets and cell counts stay below its size plus one).
template <class Fill>
Rows makeRows(std::size_t sourceBytes, std::size_t textBytes, std::size_t cells, std::size_t rows,
              Fill fill) {
    auto storage = std::make_shared<RowsStorage>();
    storage->text.resize(textBytes);
    if (sourceBytes < std::numeric_limits<std::uint32_t>::max()) {
        fill(storage->text.data(), storage->cellEnds.assignBelow4GiB(cells),
             storage->rowEnds.assignBelow4GiB(rows));
    } else {
        std::vector<std::uint64_t> cellEnds(cells), rowEnds(rows);
        fill(storage->text.data(), cellEnds.data(), rowEnds.data());
        storage->cellEnds.reserve(cells);
        storage->rowEnds.reserve(rows);
        for (std::uint64_t end : cellEnds)
            storage->cellEnds.push_back(end);
        for (std::uint64_t end : rowEnds)
            storage->rowEnds.push_back(end);
    }
    return Rows(std::move(storage));
}

Rows splitTabular(std::string_view text) {
    const Separators n = countSeparators(text);
    const std::size_t rows = n.lineBreaks + 1;
    return makeRows(text.size(), text.size() - n.tabs - n.lineFeeds - n.carriageReturns, n.tabs + rows, rows,
                    [&](char* out, auto* cellEnds, auto* rowEnds) {
                        // Text without CR, the usual case, needs no look at the byte before.
                        if (n.carriageReturns == 0)
                            splitInto<false>(text, out, cellEnds, rowEnds);
                        else
                            splitInto<true>(text, out, cellEnds, rowEnds);
                    });
}

using ByteTable = std::array<bool, 256>;

ByteTable asciiWhiteSpaceTable() {
    ByteTable table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = isAsciiWhiteSpace(static_cast<char>(c));
    return table;
}

// ASCII text without tab or line break: one row of the pieces between white-space bytes, in two
// branch-free passes like the tabular split. A piece ends where white space follows text; the piece's
// end is stored at the current slot (past the last piece, into a sink) on every byte.
Rows splitAsciiLine(std::string_view text) {
    const ByteTable whiteSpace = asciiWhiteSpaceTable();
    std::size_t textBytes = 0, pieces = 0;
    bool afterText = false;
    for (const char byte : text) {
        const bool isText = !whiteSpace[static_cast<unsigned char>(byte)];
        textBytes += isText;
        pieces += isText & !afterText;
        afterText = isText;
    }
    if (pieces == 0)
        return {};
    return makeRows(text.size(), textBytes, pieces, 1, [&](char* out, auto* cellEnds, auto* rowEnds) {
        using Offset = std::remove_pointer_t<decltype(cellEnds)>;
        const char* const begin = out;
        char sink = 0;
        Offset endSink = 0;
        std::size_t piece = 0;
        bool afterText = false;
        for (const char byte : text) {
            const bool isText = !whiteSpace[static_cast<unsigned char>(byte)];
            *(isText ? out : &sink) = byte;
            out += isText;
            *(piece < pieces ? &cellEnds[piece] : &endSink) = static_cast<Offset>(out - begin);
            piece += !isText & afterText;
            afterText = isText;
        }
        rowEnds[0] = static_cast<Offset>(pieces);
    });
}

Rows splitLine(std::string_view text) {
    if (isAscii(text))
        return splitAsciiLine(text);
    const std::vector<std::string_view> pieces = splitAtWhiteSpace(text);
    if (pieces.empty())
        return {};
    std::size_t bytes = 0;
    for (std::string_view piece : pieces)
        bytes += piece.size();
    RowsBuilder builder;
    builder.reserve(bytes, pieces.size(), 1);
    for (std::string_view piece : pieces)
        builder.addCell(piece);
    builder.endRow();
    return std::move(builder).build();
}

} // namespace

Rows parseRows(std::string_view text) {
    if (!isTabular(text))
        return splitLine(text);
    const std::string_view kept = withoutTrailingEmptyRows(text);
    if (kept.empty())
        return {};
    return splitTabular(kept);
}

} // namespace karvo
