/*
 * Renders single-colour SVG drawings into pixmaps of a requested colour and gathers them into
 * icons for normal and double-density screens, with a fainter version for disabled controls.
 */
#include "Icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace karvo {

QPixmap symbolPixmap(const QString& name, const QColor& colour, int size, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    // A new pixmap holds undefined pixels, and the tint below goes by alpha, so everything outside
    // the drawing must start transparent.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawings are black; keep their shape and take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    painter.end();
    // Set after painting, so that the painter works in raw pixels; 32 pixels at ratio 2 then count
    // as size 16.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& colour, int size) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbolPixmap(name, colour, size, ratio);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Active);
    }
    // Disabled buttons show their symbol faded like their text.
    QColor faded = colour;
    faded.setAlphaF(colour.alphaF() * 0.35);
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(symbolPixmap(name, faded, size, ratio), QIcon::Disabled);
    return icon;
}

QIcon applicationIcon() { return QIcon(QStringLiteral(":/icons/autofill-karvo.svg")); }

} // namespace karvo
