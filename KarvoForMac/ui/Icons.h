#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace karvo {

// Our drawings of the named symbols ("play.circle.fill", "envelope", ...), one colour.
QPixmap symbolPixmap(const QString& name, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& colour, int size);
QIcon applicationIcon();

} // namespace karvo
