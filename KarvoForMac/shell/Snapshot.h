#pragma once

#include <QString>

class QWidget;

namespace karvo {

// Saves a PNG of the window, its frame included where the screen can be read without a
// permission (X11; on macOS that would need Screen Recording, so the window renders itself),
// into a new file at path (an existing file or symbolic link there is left as it is), and
// gives the process's exit status: 1 when there is no window or no picture could be taken, 0
// otherwise (also when the file cannot be written, which is only logged).
int saveWindowSnapshot(QWidget* window, const QString& path);

} // namespace karvo
