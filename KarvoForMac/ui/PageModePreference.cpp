/*
 * Keeps the page mode in the settings as text and names each mode for the picker.
 */
#include "PageModePreference.h"

#include <QSettings>

namespace karvo {

namespace {
const QString key = QStringLiteral("pageMode");
}

PageMode readPageMode(const QSettings& settings) {
    const QVariant stored = settings.value(key);
    // A missing key gives an invalid variant and falls back here, as does a stored number, which
    // toString would otherwise turn into text.
    if (stored.typeId() != QMetaType::QString)
        return PageMode::automatic;
    return pageModeFromRaw(stored.toString()).value_or(PageMode::automatic);
}

void writePageMode(QSettings& settings, PageMode mode) { settings.setValue(key, rawValue(mode)); }

QString pageModeLabel(PageMode mode) {
    switch (mode) {
    case PageMode::automatic:
        return QStringLiteral("อัตโนมัติ");
    case PageMode::sequential:
        return QStringLiteral("ทั่วไป (กรอกต่อเนื่อง)");
    case PageMode::scoreTable:
        return QStringLiteral("คุณลักษณะ / อ่าน คิดวิเคราะห์ และเขียน");
    }
    // Reached only by a value outside the cases above.
    return {};
}

} // namespace karvo
