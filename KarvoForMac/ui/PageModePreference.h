#pragma once

#include "PageMode.h"

class QSettings;

namespace karvo {

// The user's page mode, kept under "pageMode" as its raw value. A missing key or a value
// that is no raw value reads as automatic.
PageMode readPageMode(const QSettings& settings);
void writePageMode(QSettings& settings, PageMode mode);

// The picker's label for each mode, in the order the picker lists them.
QString pageModeLabel(PageMode mode);

} // namespace karvo
