#pragma once

#include "StatusKind.h"

#include <QColor>
#include <QPalette>

namespace karvo {

// The status box's background for each kind of status: finished green, countdown orange,
// progress blue, stopped and failed red, idle grey.
QColor statusBackground(StatusKind kind, const QPalette& palette);

} // namespace karvo
