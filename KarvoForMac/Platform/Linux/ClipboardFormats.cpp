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

} // namespace karvo::linux_desktop
