/*
 * Paints a borderless rounded rectangle over the whole widget in the colour its fill function
 * returns; setFill swaps that function and schedules a repaint.
 */
#include "RoundedPanel.h"

#include <QPainter>

namespace karvo {

RoundedPanel::RoundedPanel(Fill fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

void RoundedPanel::setFill(Fill fill) {
    fill_ = std::move(fill);
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

} // namespace karvo
