/*
 * Models the pasteboard as plain state in desktop(): items with typed data, a change count, a log
 * and a simulated clock. Functions in karvo::standin set up and inspect that state, and those in
 * karvo::appkit read and write it under the rules of the AppKit calls they name. Whatever alters
 * the contents ends in pasteboardChanged, which advances the count and checks the markers. The
 * public functions take lock() first; the helpers, pasteboardEntry among them, rely on their
 * caller holding it.
 */
#include "StandInDesktop.h"

#include "StandInWorld.h"

#include <algorithm>
#include <mutex>

using namespace karvo::standin::detail;

namespace {

bool hasType(const BoardItem& item, std::string_view type) {
    return std::any_of(item.types.begin(), item.types.end(),
                       [&](auto& entry) { return entry.first == type; });
}

// A read of a promised type waits, as AppKit's does, until the owner has rendered it; then it is
// data like any other.
void renderIfPromised(BoardItem& item, std::string_view type) {
    const auto at = item.promised.find(type);
    if (at != item.promised.end()) {
        desktop().uptime += at->second;
        item.promised.erase(at);
    }
}

// After every change: a value (text marked concealed) must carry the transient marker too, and
// must never have been on show without its markers, as a clipboard history polling then saw it.
void pasteboardChanged() {
    auto& d = desktop();
    ++d.changeCount;
    for (BoardItem& item : d.pasteboard) {
        if (!hasType(item, plainTextType)) {
            continue;
        }
        if (!hasType(item, concealedType)) {
            item.textShownUnmarked = true;
        } else if (item.textShownUnmarked || !hasType(item, transientType)) {
            problem("pasteboard: a value was on show without both of its markers");
        }
    }
}

// Someone else copied while the owner rendered: the pasteboard is theirs afterwards.
void copyIfDueAfterRender() {
    auto& d = desktop();
    if (d.copiedDuringRender) {
        d.pasteboard.clear();
        for (auto& item : *d.copiedDuringRender) {
            d.pasteboard.push_back({std::move(item), false, {}});
        }
        // Reset so that the copy happens only once.
        d.copiedDuringRender.reset();
        pasteboardChanged();
    }
}

std::string describe(const karvo::appkit::PasteboardItem& item) {
    std::string text = "[";
    for (auto& [type, data] : item) {
        // A size above 1 means that something already follows the bracket, so a comma is due: two
        // types give "[a=1, b=2]".
        text += (text.size() > 1 ? ", " : "") + type + "=" + data;
    }
    return text + "]";
}

} // namespace

namespace karvo::standin::detail {

// The first item that has the type wins. It reads the data without rendering, so neither the clock
// nor a promise changes.
std::optional<std::string> pasteboardEntry(std::string_view type) {
    for (const BoardItem& item : desktop().pasteboard) {
        for (auto& [name, data] : item.types) {
            if (name == type) {
                return data;
            }
        }
    }
    return std::nullopt;
}

} // namespace karvo::standin::detail

namespace karvo::standin {

void setPasteboardText(std::string text) {
    setPasteboardItems({{{std::string(plainTextType), std::move(text)}}});
}

// However many items there are, this is one change, so text and its markers appear together.
// Nothing is written to the log.
void setPasteboardItems(std::vector<PasteboardItem> items) {
    std::lock_guard guard(lock());
    auto& board = desktop().pasteboard;
    board.clear();
    for (auto& item : items) {
        board.push_back({std::move(item), false, {}});
    }
    pasteboardChanged();
}

// Each call is a change of its own, so when an item is built type by type, the order of the calls
// decides whether its text was on show unmarked.
void setStringOnFirstItem(std::string_view text, std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("setString:forType:");
    auto& board = desktop().pasteboard;
    if (board.empty()) {
        board.emplace_back();
    }
    auto& types = board.front().types;
    auto at = std::find_if(types.begin(), types.end(), [&](auto& entry) { return entry.first == type; });
    if (at != types.end()) {
        at->second = std::string(text);
    } else {
        types.emplace_back(std::string(type), std::string(text));
    }
    pasteboardChanged();
}

std::optional<std::string> pasteboardValue(std::string_view type) {
    std::lock_guard guard(lock());
    return pasteboardEntry(type);
}

std::vector<PasteboardItem> pasteboardItems() {
    std::lock_guard guard(lock());
    std::vector<PasteboardItem> items;
    for (const BoardItem& item : desktop().pasteboard) {
        items.push_back(item.types);
    }
    return items;
}

std::vector<std::string> pasteboardTypes() {
    std::lock_guard guard(lock());
    std::vector<std::string> types;
    for (const BoardItem& item : desktop().pasteboard) {
        for (auto& [type, data] : item.types) {
            if (std::find(types.begin(), types.end(), type) == types.end()) {
                types.push_back(type);
            }
        }
    }
    return types;
}

std::vector<std::string> pasteboardLog() {
    std::lock_guard guard(lock());
    return desktop().pasteboardLog;
}

// The data must already be on the item; the promise only adds the time its first read will take. A
// second promise for the same type replaces the first.
void promisePasteboardType(std::size_t item, std::string_view type, double renderSeconds) {
    std::lock_guard guard(lock());
    auto& board = desktop().pasteboard;
    if (item >= board.size() || !hasType(board[item], type)) {
        problem("promisePasteboardType: no such item or type");
        return;
    }
    board[item].promised[std::string(type)] = renderSeconds;
}

// Waits for the next pasteboardData call that renders a promise; reading data that is ready leaves
// it waiting. An empty list is valid and leaves the pasteboard empty.
void copyDuringNextRender(std::vector<PasteboardItem> items) {
    std::lock_guard guard(lock());
    desktop().copiedDuringRender = std::move(items);
}

std::vector<std::string> pasteboardDataReads() {
    std::lock_guard guard(lock());
    return desktop().pasteboardDataReads;
}

double systemUptimeNow() {
    std::lock_guard guard(lock());
    return desktop().uptime;
}

} // namespace karvo::standin

namespace karvo::appkit {

std::optional<std::string> pasteboardString(std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("stringForType:");
    for (BoardItem& item : desktop().pasteboard) {
        if (hasType(item, type)) {
            renderIfPromised(item, type);
            // pasteboardEntry searches in the same order, so it finds the item that was just
            // rendered.
            return pasteboardEntry(type);
        }
    }
    return std::nullopt;
}

// Only tells which types are still promised; it renders none and costs no time. An empty
// pasteboard gives an empty list, not nullopt.
std::optional<std::vector<std::vector<PasteboardOffer>>> pasteboardOffers() {
    std::lock_guard guard(lock());
    requireMainThread("pasteboardItems");
    std::vector<std::vector<PasteboardOffer>> offers;
    for (const BoardItem& item : desktop().pasteboard) {
        auto& offered = offers.emplace_back();
        for (const auto& entry : item.types) {
            offered.push_back({entry.first, item.promised.contains(entry.first)});
        }
    }
    return offers;
}

std::optional<std::string> pasteboardData(std::size_t item, std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("dataForType:");
    auto& d = desktop();
    if (item >= d.pasteboard.size() || !hasType(d.pasteboard[item], type)) {
        return std::nullopt;
    }
    // Logged only once the type is known to exist, but before the outcome, so a read that a change
    // then spoils is listed too.
    d.pasteboardDataReads.emplace_back(type);
    // Taken before the render, so that a copy made meanwhile shows. If the count goes from 7 to 8
    // the read ends below, before item is used as an index into a board that may now be shorter.
    const long before = d.changeCount;
    if (d.pasteboard[item].promised.contains(type)) {
        renderIfPromised(d.pasteboard[item], type);
        copyIfDueAfterRender();
    }
    // An item is not valid across a change: the read finds nothing.
    if (d.changeCount != before) {
        return std::nullopt;
    }
    for (const auto& [name, data] : d.pasteboard[item].types) {
        if (name == type) {
            return data;
        }
    }
    return std::nullopt;
}

double systemUptime() {
    std::lock_guard guard(lock());
    return desktop().uptime;
}

void clearPasteboard() {
    std::lock_guard guard(lock());
    requireMainThread("clearContents");
    desktop().pasteboard.clear();
    desktop().pasteboardLog.emplace_back("clear");
    pasteboardChanged();
}

// Counts as two changes, the clear and the write: from a count of 4 it returns 6, even when items
// is empty.
std::optional<long> replacePasteboard(const std::vector<PasteboardItem>& items) {
    std::lock_guard guard(lock());
    requireMainThread("writeObjects:");
    auto& d = desktop();
    // As NSString would, invalid UTF-8 makes no text and the write fails before it starts.
    for (const PasteboardItem& item : items) {
        for (auto& [type, data] : item) {
            // Type names must always be valid UTF-8, data only when it is plain text, as other
            // types may carry any bytes. All items are checked before the clear, so a refused
            // write leaves contents, count and log untouched.
            if (!isValidUTF8(type) || (type == plainTextType && !isValidUTF8(data))) {
                return std::nullopt;
            }
        }
    }
    d.pasteboard.clear();
    d.pasteboardLog.emplace_back("clear");
    pasteboardChanged();
    std::string entry = "write";
    for (const PasteboardItem& item : items) {
        d.pasteboard.push_back({item, false, {}});
        entry += " " + describe(item);
    }
    d.pasteboardLog.push_back(entry);
    pasteboardChanged();
    return d.changeCount;
}

long pasteboardChangeCount() {
    std::lock_guard guard(lock());
    requireMainThread("changeCount");
    return desktop().changeCount;
}

bool pasteboardHasType(std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("types");
    for (const BoardItem& item : desktop().pasteboard) {
        for (const auto& entry : item.types) {
            if (entry.first == type) {
                return true;
            }
        }
    }
    return false;
}

} // namespace karvo::appkit
