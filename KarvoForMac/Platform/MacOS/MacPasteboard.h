#pragma once

#include "AppKitBridge.h"
#include "Clipboard.h"

#include <optional>
#include <string>
#include <vector>

namespace karvo {

// The general pasteboard through the AppKit bridge: the run's values with their markers, and
// the teacher's copy saved before a run and put back after it.
class MacPasteboard final : public Clipboard {
public:
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override;
    void restoreClipboardContents(const ClipboardContents& contents) override;
    std::optional<std::uint64_t> clipboardGeneration() override;
    bool clipboardConcealed() override;
    bool clipboardStillOurs() override;

private:
    struct SavedType {
        std::size_t offered = 0; // place among all items' types as offered
        std::size_t item = 0;
        std::string type;
        bool promised = false;
        std::optional<std::string> data;
    };

    // In reading order: the plain text of every item first, then the rest as offered; at most
    // clipboardMostTypes, the rest left out.
    static std::vector<SavedType>
    typesToSave(const std::vector<std::vector<appkit::PasteboardOffer>>& offers);
    // Back in the order offered; an item none of whose types was read is left out.
    static ClipboardContents assembleContents(std::vector<SavedType> saved, std::size_t itemCount);
    // Replaces the pasteboard with the items less the formats `drop` picks; none when nothing
    // is left to write or the write fails.
    template <typename Drop>
    static std::optional<long> replaceWithout(std::vector<appkit::PasteboardItem> items, Drop drop);
    // A write that fails is refused before it clears anything, so the caller clears; either
    // way what is on the pasteboard now is ours.
    void noteOwnWrite(std::optional<long> changeCount);

    std::optional<long> ownChangeCount_; // main thread; after this process's last write
};

} // namespace karvo
