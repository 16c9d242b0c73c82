#pragma once

#include <QMetaType>

namespace karvo {

// What the engine's status line says, as far as the window's colour goes. The window
// colours by kind, never by searching the text.
enum class StatusKind {
    idle,      // nothing said yet
    countdown, // the seconds before a run takes the page
    progress,  // a driver at work
    finished,  // a run did all of its work
    stopped,   // the teacher stopped the run
    failed,    // refused, or ended without doing all of its work
};

} // namespace karvo

Q_DECLARE_METATYPE(karvo::StatusKind)
