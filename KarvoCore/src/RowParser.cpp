#include "KarvoCore/Rows.h"

#include "RowsStorage.h"
#include "WhiteSpaceSplit.h"

#include <cstring>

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

bool isSeparator(unsigned char c) {
    constexpr unsigned mask = 1u << '\t' | 1u << '\n' | 1u << '\r';
    return c <= '\r' && (mask >> c & 1u);
}

Rows splitTabular(std::string_view text) {
    const Separators n = countSeparators(text);
    const std::size_t rows = n.lineBreaks + 1;
    auto storage = std::make_shared<RowsStorage>();
    storage->text.resize(text.size() - n.tabs - n.lineFeeds - n.carriageReturns);
    storage->cellEnds.reserve(n.tabs + rows);
    storage->rowEnds.reserve(rows);

    char* const begin = storage->text.data();
    char* out = begin;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; p != end; ++p) {
        const char c = *p;
        if (!isSeparator(static_cast<unsigned char>(c))) [[likely]] {
            *out++ = c;
            continue;
        }
        storage->cellEnds.push_back(static_cast<std::size_t>(out - begin));
        if (c == '\t')
            continue;
        storage->rowEnds.push_back(storage->cellEnds.size());
        if (c == '\r' && p + 1 != end && p[1] == '\n')
            ++p;
    }
    storage->cellEnds.push_back(static_cast<std::size_t>(out - begin));
    storage->rowEnds.push_back(storage->cellEnds.size());
    return Rows(std::move(storage));
}

Rows splitSingleLine(std::string_view text) {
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
        return splitSingleLine(text);
    const std::string_view kept = withoutTrailingEmptyRows(text);
    if (kept.empty())
        return {};
    return splitTabular(kept);
}

} // namespace karvo
