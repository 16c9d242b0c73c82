#include "DataControlClipboard.h"

#include "ClipboardFormats.h"
#include "PipeTransfer.h"
#include "WaylandConnection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace karvo::linux_desktop::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// A compositor answers within milliseconds; past this it is taken as hung.
constexpr std::chrono::milliseconds compositorTimeout{2000};
// A client that holds the clipboard writes each format within this, or it is not read.
constexpr std::chrono::milliseconds formatReadTimeout{2000};
// text() reads no more than this.
constexpr std::size_t textLimitBytes = 16 * 1024 * 1024;

// Clipboard managers (KDE's and others) skip offers carrying this hint.
const std::string secretHint = "x-kde-passwordManagerHint";

// Text as clients ask for it, most wanted first; we offer ours in every one (UTF-8).
const std::array<std::string, 5> textTypes{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                           "STRING"};

} // namespace

struct DataControlClipboard::Offer : OfferReads {
    explicit Offer(std::vector<ClipboardFormat> offered) : formats(std::move(offered)) {}

    const std::vector<ClipboardFormat> formats;
    DataControlDevice::SourceId source = 0; // event thread
    // The compositor no longer holds it.
    std::atomic<bool> cancelled = false;
};

// Serves our offers to readers; event thread only.
class DataControlClipboard::DeviceEvents final : public DataControlDevice::Events {
public:
    explicit DeviceEvents(WaylandConnection& connection) : connection_(connection) {}

    // Our offers the compositor still holds, by source.
    std::map<DataControlDevice::SourceId, std::shared_ptr<Offer>> live;

    void sourceSend(DataControlDevice::SourceId source, const std::string& mimeType, int fd) override {
        const auto found = live.find(source);
        if (found == live.end()) {
            close(fd);
            return;
        }
        const std::shared_ptr<Offer>& offer = found->second;
        for (const ClipboardFormat& format : offer->formats) {
            if (format.type != mimeType)
                continue;
            // A clipboard manager asking whether to keep it is not a paste.
            if (mimeType != secretHint)
                offer->markRead();
            writePipe(connection_, fd, std::shared_ptr<const std::string>(offer, &format.data));
            return;
        }
        close(fd);
    }

    void sourceCancelled(DataControlDevice::SourceId source) override {
        const auto found = live.find(source);
        if (found == live.end())
            return;
        found->second->cancelled = true;
        live.erase(found);
    }

private:
    WaylandConnection& connection_;
};

std::unique_ptr<DataControlClipboard>
DataControlClipboard::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection)
        return nullptr;
    std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard(std::move(connection)));
    bool made = false;
    // The sync brings the selection the compositor announces on binding.
    const bool synced = clipboard->connection_->callAndSync(
        [&] {
            clipboard->device_ = DataControlDevice::create(*clipboard->connection_, *clipboard->events_);
            made = clipboard->device_ != nullptr;
        },
        compositorTimeout);
    if (!made || !synced)
        return nullptr;
    return clipboard;
}

DataControlClipboard::DataControlClipboard(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)), events_(std::make_unique<DeviceEvents>(*connection_)) {}

DataControlClipboard::~DataControlClipboard() {
    connection_->callAndSync(
        [this] {
            device_.reset();
            events_->live.clear();
        },
        compositorTimeout);
}

std::shared_ptr<DataControlClipboard::Offer> DataControlClipboard::ownSelection() {
    if (!connection_->callAndSync([] {}, compositorTimeout))
        return nullptr;
    auto offer = handshake_.current();
    if (offer && !offer->cancelled)
        return offer;
    return nullptr;
}

std::optional<ClipboardItem> DataControlClipboard::readSelection(const std::vector<std::string>& wanted,
                                                                 bool firstOnly, std::size_t limitBytes) {
    const auto deadline = Clock::now() + clipboardSaveDeadline;
    // A new selection while we read gives formats of two values: read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool usable = false;
        std::optional<std::vector<std::string>> offered;
        std::uint64_t number = 0;
        connection_->call([&] {
            usable = device_ && device_->usable();
            if (!usable)
                return;
            if (const auto* types = device_->selectionTypes())
                offered = *types;
            number = device_->selectionNumber();
        });
        if (!usable)
            return std::nullopt;
        if (!offered)
            return ClipboardItem{};
        std::vector<std::string> types;
        if (wanted.empty()) {
            types = *offered;
        } else {
            for (const std::string& type : wanted) {
                if (std::find(offered->begin(), offered->end(), type) != offered->end())
                    types.push_back(type);
            }
        }
        if (firstOnly && types.size() > 1)
            types.resize(1);
        // Protocol names bridged from X are no data; past the count a copy never reaches, the rest is left
        // out.
        if (wanted.empty())
            std::erase_if(types, [](const std::string& type) { return !isKeptClipboardFormat(type); });
        if (types.size() > clipboardMostFormats)
            types.resize(clipboardMostFormats);
        std::stable_sort(types.begin(), types.end(), [](const std::string& a, const std::string& b) {
            return clipboardReadRank(a) < clipboardReadRank(b);
        });

        ClipboardItem item;
        std::size_t total = 0;
        bool replaced = false;
        bool haveText = false;
        bool textMissing = false;
        for (const std::string& type : types) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Without the text its owner did not send in time, what a run gives back would
            // lack it: the read fails, and the caller falls back to the text alone.
            if (left.count() <= 0) {
                textMissing = isClipboardText(type) && !haveText;
                break;
            }
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0)
                return std::nullopt;
            bool asked = false;
            // The request carries a copy of the write end; ours closes so the end of the data shows.
            connection_->call([&] { asked = device_ && device_->receive(number, type, ends[1]); });
            close(ends[1]);
            if (!asked) {
                close(ends[0]);
                replaced = true;
                break;
            }
            bool overLimit = false;
            auto bytes = readPipe(ends[0], limitBytes - total, std::min(left, formatReadTimeout), &overLimit);
            if (overLimit)
                return std::nullopt;
            textMissing = !bytes && isClipboardText(type) && !haveText;
            if (textMissing)
                break;
            // Any other format its owner did not send in time, or sent empty, was never had: left
            // out, not kept empty.
            if (!bytes || bytes->empty())
                continue;
            haveText = haveText || isClipboardText(type);
            total += bytes->size();
            item.formats.push_back({type, std::move(*bytes)});
        }
        // A source replaced meanwhile gives nothing or part of its data; by the end of a
        // round trip its replacement has been announced.
        if (!replaced) {
            connection_->callAndSync([&] { replaced = !device_ || device_->selectionNumber() != number; },
                                     compositorTimeout);
        }
        if (!replaced)
            return textMissing ? std::nullopt : std::optional(std::move(item));
    }
    return std::nullopt;
}

void DataControlClipboard::replaceOffer(std::vector<ClipboardFormat> formats) {
    settlePaste(pasteTakenTimeout);
    handshake_.awaitReadsDone(nullptr);
    auto offer = formats.empty() ? nullptr : std::make_shared<Offer>(std::move(formats));
    std::vector<std::string> types;
    if (offer) {
        for (const ClipboardFormat& format : offer->formats)
            types.push_back(format.type);
    }
    // Returns once the compositor holds the new selection: a paste after it gets this value.
    connection_->callAndSync(
        [&] {
            handshake_.replace(offer);
            if (!device_ || !device_->usable()) {
                if (offer)
                    offer->cancelled = true;
                return;
            }
            if (offer) {
                offer->source = device_->offer(types);
                events_->live.emplace(offer->source, offer);
            } else {
                device_->clearSelection();
            }
            // The previous source goes when the compositor cancels it: a read it forwarded
            // before our change still gets the whole previous value, not nothing.
        },
        compositorTimeout);
}

std::optional<std::string> DataControlClipboard::text() {
    if (auto own = ownSelection()) {
        for (const std::string& type : textTypes) {
            for (const ClipboardFormat& format : own->formats) {
                if (format.type == type)
                    return format.data;
            }
        }
        return std::nullopt;
    }
    auto item =
        readSelection(std::vector<std::string>(textTypes.begin(), textTypes.end()), true, textLimitBytes);
    if (!item || item->formats.empty())
        return std::nullopt;
    return std::move(item->formats.front().data);
}

void DataControlClipboard::clear() { replaceOffer({}); }

void DataControlClipboard::write(const std::string& text, PasteboardContent kind) {
    std::vector<ClipboardFormat> formats;
    for (const std::string& type : textTypes)
        formats.push_back({type, text});
    if (kind == PasteboardContent::transientValue)
        formats.push_back({secretHint, "secret"});
    replaceOffer(std::move(formats));
}

std::optional<ClipboardContents> DataControlClipboard::contents(std::size_t limitBytes) {
    ClipboardContents result;
    if (auto own = ownSelection()) {
        std::size_t total = 0;
        for (const ClipboardFormat& format : own->formats)
            total += format.data.size();
        if (total > limitBytes)
            return std::nullopt;
        result.push_back(ClipboardItem{own->formats});
        return result;
    }
    auto item = readSelection({}, false, limitBytes);
    if (!item)
        return std::nullopt;
    if (!item->formats.empty())
        result.push_back(std::move(*item));
    return result;
}

void DataControlClipboard::restore(const ClipboardContents& contents) {
    // One item is all a Wayland selection holds; a second one (only macOS has several) cannot be offered.
    if (contents.empty() || contents.front().formats.empty())
        return clear();
    // As it was, without the hint that keeps a value out of clipboard managers: the teacher's
    // copy is theirs to keep, also once we quit.
    replaceOffer(contents.front().formats);
}

std::optional<std::uint64_t> DataControlClipboard::generation() {
    std::optional<std::uint64_t> number;
    connection_->call([&] {
        if (device_ && device_->usable())
            number = device_->selectionNumber();
    });
    return number;
}

bool DataControlClipboard::concealed() {
    bool hinted = false;
    connection_->call([&] {
        const auto* types = device_ && device_->usable() ? device_->selectionTypes() : nullptr;
        hinted = types && std::find(types->begin(), types->end(), secretHint) != types->end();
    });
    return hinted;
}

bool DataControlClipboard::stillOurs() { return ownSelection() != nullptr; }

void DataControlClipboard::armPaste() { handshake_.arm(); }

void DataControlClipboard::pasteAnswered() { handshake_.answered(); }

void DataControlClipboard::settlePaste(std::chrono::milliseconds timeout) {
    handshake_.settle(timeout, nullptr);
}

} // namespace karvo::linux_desktop::wayland
