#include "MacPasteboard.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace karvo {
namespace {

// Pasteboard types. The first is NSPasteboardTypeString; the markers are the nspasteboard.org
// conventions by which clipboard managers leave a value out of their history.
constexpr std::string_view plainTextType = "public.utf8-plain-text";
constexpr std::string_view transientType = "org.nspasteboard.TransientType";
constexpr std::string_view concealedType = "org.nspasteboard.ConcealedType";

// One save of the teacher's clipboard reads for at most this long, and at most this many types.
constexpr double clipboardSaveSeconds = 3.0;
constexpr std::size_t clipboardMostTypes = 64;

} // namespace

std::vector<MacPasteboard::SavedType>
MacPasteboard::typesToSave(const std::vector<std::vector<appkit::PasteboardOffer>>& offers) {
    std::vector<SavedType> wanted;
    for (std::size_t item = 0; item < offers.size(); ++item) {
        for (const appkit::PasteboardOffer& offer : offers[item]) {
            wanted.push_back({wanted.size(), item, offer.type, offer.promised, std::nullopt});
        }
    }
    std::stable_sort(wanted.begin(), wanted.end(), [](const SavedType& a, const SavedType& b) {
        return (a.type == plainTextType) > (b.type == plainTextType);
    });
    if (wanted.size() > clipboardMostTypes) {
        wanted.resize(clipboardMostTypes);
    }
    return wanted;
}

ClipboardContents MacPasteboard::assembleContents(std::vector<SavedType> saved, std::size_t itemCount) {
    std::sort(saved.begin(), saved.end(),
              [](const SavedType& a, const SavedType& b) { return a.offered < b.offered; });
    std::vector<ClipboardItem> items(itemCount);
    for (SavedType& type : saved) {
        if (type.data) {
            items[type.item].formats.push_back({std::move(type.type), std::move(*type.data)});
        }
    }
    std::erase_if(items, [](const ClipboardItem& item) { return item.formats.empty(); });
    return items;
}

template <typename Drop>
std::optional<long> MacPasteboard::replaceWithout(std::vector<appkit::PasteboardItem> items, Drop drop) {
    bool any = false;
    for (appkit::PasteboardItem& item : items) {
        std::erase_if(item, drop);
        any = any || std::any_of(item.begin(), item.end(),
                                 [](const auto& format) { return format.first != transientType; });
    }
    std::erase_if(items, [](const appkit::PasteboardItem& item) { return item.empty(); });
    if (!any) {
        return std::nullopt;
    }
    return appkit::replacePasteboard(items);
}

void MacPasteboard::noteOwnWrite(std::optional<long> changeCount) {
    ownChangeCount_ = changeCount ? *changeCount : appkit::pasteboardChangeCount();
}

std::optional<std::string> MacPasteboard::pasteboardString() {
    return appkit::pasteboardString(plainTextType);
}

void MacPasteboard::clearPasteboard() { appkit::clearPasteboard(); }

// The value and its markers go in one item of one write: a clipboard history that reads
// the pasteboard in between would otherwise record a student's score.
void MacPasteboard::writePasteboardString(const std::string& text, PasteboardContent kind) {
    appkit::PasteboardItem item{{std::string(plainTextType), text}};
    if (kind == PasteboardContent::transientValue) {
        item.emplace_back(transientType, std::string());
        item.emplace_back(concealedType, std::string());
    }
    noteOwnWrite(appkit::replacePasteboard({std::move(item)}));
}

// The teacher's copy within one deadline: the types are listed first and read one by one,
// the plain text first. Every read is on the main thread and cannot be cut short, so a type
// its owner has only promised (Numbers' and Excel's images) is not asked for: rendering
// takes as long as the owner likes. The text is asked for even so, as it is what the
// teacher copied. Types not read are left out, never kept empty.
std::optional<ClipboardContents> MacPasteboard::clipboardContents(std::size_t limitBytes) {
    const double deadline = appkit::systemUptime() + clipboardSaveSeconds;
    const long changeCount = appkit::pasteboardChangeCount();
    const auto offers = appkit::pasteboardOffers();
    if (!offers) {
        return std::nullopt;
    }
    std::vector<SavedType> wanted = typesToSave(*offers);
    std::size_t total = 0;
    for (SavedType& saved : wanted) {
        if (appkit::systemUptime() >= deadline) {
            break;
        }
        if (saved.promised && saved.type != plainTextType) {
            continue;
        }
        // AppKit gives no size before the data, so the cap is checked after each read.
        saved.data = appkit::pasteboardData(saved.item, saved.type);
        total += saved.data ? saved.data->size() : 0;
        if (total > limitBytes) {
            return std::nullopt;
        }
    }
    // Read across a copy: the types no longer belong together.
    if (appkit::pasteboardChangeCount() != changeCount) {
        return std::nullopt;
    }
    return assembleContents(std::move(wanted), offers->size());
}

// Marked transient, so that a clipboard history does not record the teacher's data twice.
void MacPasteboard::restoreClipboardContents(const ClipboardContents& contents) {
    std::vector<appkit::PasteboardItem> items;
    for (const ClipboardItem& saved : contents) {
        appkit::PasteboardItem& item = items.emplace_back();
        bool marked = false;
        for (const ClipboardFormat& format : saved.formats) {
            item.emplace_back(format.type, format.data);
            marked = marked || format.type == transientType;
        }
        if (!marked) {
            item.emplace_back(transientType, std::string());
        }
    }
    if (items.empty()) {
        appkit::clearPasteboard();
        noteOwnWrite(std::nullopt);
        return;
    }
    // A write that fails leaves the run's value on show. What cannot be rebuilt (text that
    // is not UTF-8, a type AppKit refuses) costs that part only: the other types, else the
    // text alone, else an empty pasteboard; never a score.
    std::optional<long> written = appkit::replacePasteboard(items);
    if (!written) {
        written = replaceWithout(items, [](const auto& format) { return format.first == plainTextType; });
    }
    if (!written) {
        written = replaceWithout(items, [](const auto& format) {
            return format.first != plainTextType && format.first != transientType;
        });
    }
    if (!written) {
        appkit::clearPasteboard();
    }
    noteOwnWrite(written);
}

// The pasteboard's change count, read on the main thread only (as AppKit requires).
std::optional<std::uint64_t> MacPasteboard::clipboardGeneration() {
    if (!appkit::onMainThread()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(appkit::pasteboardChangeCount());
}

// A password manager's copy (nspasteboard.org's concealed marker), ours while a value is
// on the pasteboard. A transient copy alone is shown: it is only to stay out of histories.
bool MacPasteboard::clipboardConcealed() {
    return appkit::onMainThread() && appkit::pasteboardHasType(concealedType);
}

// Any other writer, the teacher copying included, changes the count.
bool MacPasteboard::clipboardStillOurs() {
    return ownChangeCount_ && appkit::pasteboardChangeCount() == *ownChangeCount_;
}

} // namespace karvo
