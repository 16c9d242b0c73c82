#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace karvo {

// What a status message says, as far as its colour goes.
enum class StatusTone { finished, countdown, working, stopped, neutral };

// First match wins, anywhere in the text: "เสร็จสิ้น", "เริ่มใน", "กำลัง", "หยุด".
StatusTone statusTone(const QString& message);
QColor statusBackground(StatusTone tone, const QPalette& palette);

} // namespace karvo
