#pragma once

#include <QSlider>

namespace karvo {

// A horizontal slider over [minimum, maximum] that shows any value it is given but only
// ever sets values on its step grid: minimum, minimum + step, ... maximum.
class GridSlider : public QSlider {
    Q_OBJECT
public:
    GridSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double gridValue() const { return value_; }
    // Shows a value set elsewhere (it may lie off the grid); emits nothing.
    void showValue(double value);

signals:
    // The user moved the slider to a grid value.
    void gridValueChanged(double value);

private:
    int toTicks(double value) const;
    double snapped(int ticks) const;
    void onSliderValueChanged(int ticks);

    double minimum_;
    double maximum_;
    double step_;
    double value_;
    bool showing_ = false;
};

} // namespace karvo
