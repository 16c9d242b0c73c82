#include "WhiteSpaceSplit.h"

#include "Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace karvo {
namespace {

// Ill-formed UTF-8 is kept byte for byte in its cell: its bytes are never white space. ICU reads an
// ill-formed sequence as U+FFFD, so it forms (or joins) an ordinary non-space character.
bool startsWithWhiteSpace(std::string_view text, std::size_t at) {
    const int c = firstScalar(text.substr(at)).value;
    return c >= 0 && u_isUWhiteSpace(c);
}

// Walks the characters, each from a boundary to the next, and cuts the text at the white-space ones.
template <class NextBoundary, class IsWhiteSpaceAt>
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text, NextBoundary nextBoundary,
                                                IsWhiteSpaceAt isWhiteSpaceAt) {
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = nextBoundary(at);
        if (isWhiteSpaceAt(at)) {
            if (pieceStart < at)
                pieces.push_back(text.substr(pieceStart, at - pieceStart));
            pieceStart = next;
        }
        at = next;
    }
    if (pieceStart < text.size())
        pieces.push_back(text.substr(pieceStart));
    return pieces;
}

// Used when ICU cannot give a break iterator, and for text beyond ICU's 32-bit offsets: every scalar
// (or ill-formed sequence) is then its own character.
std::size_t nextScalar(std::string_view text, std::size_t at) {
    return at + firstScalar(text.substr(at)).length;
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

} // namespace

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiWhiteSpace(char c) {
    static const auto whiteSpace = [] {
        std::array<bool, 128> table{};
        for (UChar32 c = 0; c < 128; ++c)
            table[static_cast<std::size_t>(c)] = u_isUWhiteSpace(c);
        return table;
    }();
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && whiteSpace[byte];
}

std::vector<std::string_view> splitAtWhiteSpace(std::string_view line) {
    auto byScalar = [line](std::size_t at) { return nextScalar(line, at); };
    auto isWhiteSpaceAt = [line](std::size_t at) { return startsWithWhiteSpace(line, at); };
    if (line.size() > static_cast<std::size_t>(INT32_MAX))
        return splitAtWhiteSpace(line, byScalar, isWhiteSpaceAt);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, line.data(), static_cast<std::int64_t>(line.size()), &status));
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && clusters)
        clusters->setText(utext.get(), status);
    if (U_FAILURE(status) || !clusters)
        return splitAtWhiteSpace(line, byScalar, isWhiteSpaceAt);

    // The walk asks for the boundaries in order, from the start, so the iterator simply steps on.
    return splitAtWhiteSpace(
        line,
        [&](std::size_t at) {
            const std::int32_t next = clusters->next();
            // A boundary that does not move forward would never end the walk.
            if (next == icu::BreakIterator::DONE || next < 0 || static_cast<std::size_t>(next) <= at ||
                static_cast<std::size_t>(next) > line.size())
                return line.size();
            return static_cast<std::size_t>(next);
        },
        isWhiteSpaceAt);
}

} // namespace karvo
