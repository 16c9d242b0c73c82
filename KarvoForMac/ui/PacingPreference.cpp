/*
 * Loads and saves the pacing choice in the settings and supplies its picker text.
 */
#include "PacingPreference.h"

#include <QSettings>

namespace karvo {

namespace {
const QString key = QStringLiteral("pacing");
}

Pacing readPacing(const QSettings& settings) {
    const QVariant stored = settings.value(key);
    // Checked before converting, since toString would turn a stored number into text.
    if (stored.typeId() != QMetaType::QString)
        return Pacing::fixedPauses;
    return pacingFromRaw(stored.toString()).value_or(Pacing::fixedPauses);
}

void writePacing(QSettings& settings, Pacing pacing) { settings.setValue(key, rawValue(pacing)); }

QString pacingLabel(Pacing pacing) {
    switch (pacing) {
    case Pacing::fixedPauses:
        return QStringLiteral("ตามเวลาที่ตั้ง");
    case Pacing::pageConfirmed:
        return QStringLiteral("ตามที่หน้าเว็บยืนยัน");
    }
    // Reached only by a value outside the cases above.
    return {};
}

} // namespace karvo
