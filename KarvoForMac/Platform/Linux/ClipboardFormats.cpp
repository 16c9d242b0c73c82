#include "ClipboardFormats.h"

#include <array>

namespace karvo::linux_desktop {

bool isKeptClipboardFormat(std::string_view type) {
    static constexpr std::array<std::string_view, 18> notData{
        "TARGETS",  "MULTIPLE",        "TIMESTAMP", "SAVE_TARGETS", "DELETE",        "INSERT_SELECTION",
        "INCR",     "INSERT_PROPERTY", "ATOM",      "ATOM_PAIR",    "PIXMAP",        "BITMAP",
        "DRAWABLE", "COLORMAP",        "STRING",    "TEXT",         "COMPOUND_TEXT", "C_STRING"};
    if (type.empty())
        return false;
    for (std::string_view name : notData) {
        if (type == name)
            return false;
    }
    // Qt's own formats made up from the others on reading (an image as a Qt image).
    return !type.starts_with("application/x-qt-");
}

int clipboardReadRank(std::string_view type) {
    if (type == "text/plain;charset=utf-8" || type == "UTF8_STRING")
        return 0;
    return type.starts_with("text/") ? 1 : 2;
}

} // namespace karvo::linux_desktop
