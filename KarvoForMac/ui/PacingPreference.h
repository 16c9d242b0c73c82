#pragma once

#include "Pacing.h"

class QSettings;

namespace karvo {

// The user's pacing, kept under "pacing" as its raw value. A missing key or a value that is
// no raw value reads as the fixed pauses.
Pacing readPacing(const QSettings& settings);
void writePacing(QSettings& settings, Pacing pacing);

// The picker's label for each pacing, in the order the picker lists them.
QString pacingLabel(Pacing pacing);

} // namespace karvo
