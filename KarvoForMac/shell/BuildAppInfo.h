#pragma once

#include "AppInfo.h"

namespace karvo {

// The application's information as this build was configured.
AppInfo buildAppInfo();

} // namespace karvo
