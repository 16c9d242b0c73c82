#include "KarvoCore/FillPlan.h"

#include "WhiteSpaceSplit.h"

#include <algorithm>
#include <cstring>

// Tab, LF and CR are grapheme clusters of their own (CR LF is one cluster, which becomes one LF), and in
// UTF-8 their bytes never occur inside another character, so the tabular mode splits bytes; ill-formed
// bytes simply stay in their cell.

namespace karvo {
namespace {

const char* findByte(const char* from, const char* end, char c) {
    if (from == end)
        return end;
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

bool contains(std::string_view text, char c) {
    return findByte(text.data(), text.data() + text.size(), c) != text.data() + text.size();
}

// CR LF becomes LF, then every remaining CR becomes LF.
std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* cr = findByte(p, end, '\r');
        out.append(p, cr);
        if (cr == end)
            break;
        out.push_back('\n');
        p = cr + 1;
        if (p != end && *p == '\n')
            ++p;
    }
    return out;
}

Rows splitTabular(std::string_view text) {
    Rows rows;
    const char* p = text.data();
    const char* end = p + text.size();
    std::size_t width = 1;
    for (;;) {
        const char* eol = findByte(p, end, '\n');
        Row row;
        row.reserve(width);
        for (const char* cell = p;;) {
            const char* tab = findByte(cell, eol, '\t');
            row.emplace_back(cell, tab);
            if (tab == eol)
                break;
            cell = tab + 1;
        }
        width = row.size();
        rows.push_back(std::move(row));
        if (eol == end)
            break;
        p = eol + 1;
    }
    return rows;
}

void dropTrailingEmptyRows(Rows& rows) {
    auto isEmpty = [](const Row& row) {
        return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
    };
    while (!rows.empty() && isEmpty(rows.back()))
        rows.pop_back();
}

} // namespace

Rows parseRows(std::string_view text) {
    Rows rows;
    if (contains(text, '\r'))
        rows = splitTabular(normaliseLineBreaks(text));
    else if (contains(text, '\n') || contains(text, '\t'))
        rows = splitTabular(text);
    else
        rows.push_back(splitAtWhiteSpace(text));
    dropTrailingEmptyRows(rows);
    return rows;
}

} // namespace karvo
