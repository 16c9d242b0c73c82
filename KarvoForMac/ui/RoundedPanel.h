#pragma once

#include <QWidget>

#include <functional>

namespace karvo {

// A container on a rounded, tinted background. The tint is asked of the current palette
// at every paint, so it follows light and dark.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    using Fill = std::function<QColor(const QPalette&)>;

    RoundedPanel(Fill fill, qreal radius, QWidget* parent = nullptr);
    void setFill(Fill fill);
    QColor currentFill() const { return fill_(palette()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill fill_;
    qreal radius_;
};

} // namespace karvo
