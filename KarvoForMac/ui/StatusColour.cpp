#include "StatusColour.h"

#include "Theme.h"

#include <array>
#include <utility>

namespace karvo {

StatusTone statusTone(const QString& message) {
    static const std::array<std::pair<QString, StatusTone>, 4> table{{
        {QStringLiteral("เสร็จสิ้น"), StatusTone::finished},
        {QStringLiteral("เริ่มใน"), StatusTone::countdown},
        {QStringLiteral("กำลัง"), StatusTone::working},
        {QStringLiteral("หยุด"), StatusTone::stopped},
    }};
    for (const auto& [word, tone] : table)
        if (message.contains(word))
            return tone;
    return StatusTone::neutral;
}

QColor statusBackground(StatusTone tone, const QPalette& palette) {
    const SystemColours colours = systemColours(palette);
    switch (tone) {
    case StatusTone::finished:
        return withOpacity(colours.green, 0.2);
    case StatusTone::countdown:
        return withOpacity(colours.orange, 0.2);
    case StatusTone::working:
        return withOpacity(colours.blue, 0.2);
    case StatusTone::stopped:
        return withOpacity(colours.red, 0.2);
    case StatusTone::neutral:
        break;
    }
    return withOpacity(colours.gray, 0.1);
}

} // namespace karvo
