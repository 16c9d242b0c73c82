/*
 * Maps a range of doubles onto an integer slider with 20 ticks a step, so a value set by code can
 * rest between grid points while the user's movement is rounded to the nearest one. The showing_
 * flag marks position changes made by the class itself, which the change handler must ignore.
 */
#include "GridSlider.h"

#include <algorithm>
#include <cmath>

namespace karvo {

namespace {
// Ticks a step: fine enough to show a value between grid points where it lies.
constexpr int ticksPerStep = 20;
} // namespace

GridSlider::GridSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum) {
    const int steps = int(std::lround((maximum - minimum) / step));
    setRange(0, steps * ticksPerStep);
    setSingleStep(ticksPerStep);
    setPageStep(ticksPerStep);
    connect(this, &QSlider::valueChanged, this, &GridSlider::onSliderValueChanged);
}

int GridSlider::toTicks(double value) const {
    return int(std::lround((std::clamp(value, minimum_, maximum_) - minimum_) / step_ * ticksPerStep));
}

double GridSlider::snapped(int ticks) const {
    const long steps = std::lround(double(ticks) / ticksPerStep);
    // Computed from the step count, not accumulated, so 0.05 * 3 reads 0.15 and not 0.15000000000000002.
    const double value = minimum_ + steps * step_;
    return std::clamp(std::round(value * 1e6) / 1e6, minimum_, maximum_);
}

void GridSlider::showValue(double value) {
    // Kept as given, even outside the range; only the handle's position is clamped.
    value_ = value;
    showing_ = true;
    setValue(toTicks(value));
    showing_ = false;
}

void GridSlider::onSliderValueChanged(int ticks) {
    if (showing_)
        return;
    const double value = snapped(ticks);
    // With minimum 0 and step 0.05, tick 67 rounds to 3 steps, value 0.15, and the handle is put
    // back on tick 60.
    const int gridTicks = toTicks(value);
    if (gridTicks != ticks) {
        showing_ = true;
        setValue(gridTicks);
        showing_ = false;
    }
    // A movement that snaps back to the current value emits nothing.
    if (value == value_)
        return;
    value_ = value;
    emit gridValueChanged(value);
}

} // namespace karvo
