#include "FuzzCheck.h"
#include "KarvoCore/Rows.h"
#include "WhiteSpaceSplit.h"

#include <algorithm>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string normalised(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out.push_back(text[i]);
        else {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    return out;
}

bool hasText(const karvo::Row& row) {
    for (const std::string_view cell : row)
        if (!cell.empty())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const karvo::Rows rows = karvo::parseRows(text);

    FUZZ_CHECK(rows.empty() || hasText(rows.back()));
    // The same cells built one by one are the same rows, and a copy keeps them.
    karvo::RowsBuilder builder;
    for (const karvo::Row row : rows) {
        for (const std::string_view cell : row)
            builder.addCell(cell);
        builder.endRow();
    }
    const karvo::Rows rebuilt = std::move(builder).build();
    FUZZ_CHECK(rebuilt == rows);
    const karvo::Rows copy = rows;
    FUZZ_CHECK(copy == rows && copy.memoryBytes() == rows.memoryBytes());
    const std::string plain = normalised(text);
    if (plain.find_first_of("\t\n") != std::string::npos) {
        // Joined again, the rows give the text back up to the dropped trailing separators.
        std::string joined;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0)
                joined += '\n';
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (c > 0)
                    joined += '\t';
                joined += rows[r][c];
            }
        }
        FUZZ_CHECK(plain.starts_with(joined));
        FUZZ_CHECK(plain.find_first_not_of("\t\n", joined.size()) == std::string::npos);
    } else {
        // One row of non-empty pieces, each taken in order from the text; ASCII text takes a byte-wise
        // path, which must agree with the walk over grapheme clusters.
        FUZZ_CHECK(rows.size() <= 1);
        const auto pieces = karvo::splitAtWhiteSpace(text);
        FUZZ_CHECK(rows.size() == (pieces.empty() ? 0u : 1u));
        FUZZ_CHECK(rows.empty() || std::equal(rows[0].begin(), rows[0].end(), pieces.begin(), pieces.end()));
        std::size_t at = 0;
        for (const karvo::Row row : rows)
            for (const std::string_view cell : row) {
                FUZZ_CHECK(!cell.empty());
                at = text.find(cell, at);
                FUZZ_CHECK(at != std::string_view::npos);
                at += cell.size();
            }
    }
    return 0;
}
