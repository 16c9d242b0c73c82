/*
 * Composes the texts shown from the build's values; creditsText puts creditLine above the e-mail
 * and web addresses.
 */
#include "AppInfo.h"

namespace karvo {

QString AppInfo::versionText() const { return shortVersion.value_or(QStringLiteral("dev")); }

QString AppInfo::creditLine() const { return QStringLiteral("พัฒนาโดย ") + developerName; }

QString AppInfo::creditsText() const {
    return creditLine() + QLatin1Char('\n') + developerEmail + QLatin1Char('\n') + developerWebsite;
}

} // namespace karvo
