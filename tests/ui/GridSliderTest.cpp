/*
 * Drives a GridSlider through keyboard-like slider actions and checks the values it reports. A
 * Recorder collects what the slider emits, and the tests compare that list with the grid of
 * minimum plus whole steps. Showing a value is expected to emit nothing, while moving the slider
 * is.
 */
#include "GridSlider.h"

#include <gtest/gtest.h>

#include <vector>

namespace karvo {
namespace {

struct Recorder {
    explicit Recorder(GridSlider& slider) {
        // The connection has no context object and captures this, so the Recorder must stay in
        // place while the slider can emit.
        QObject::connect(&slider, &GridSlider::gridValueChanged, [this](double v) { values.push_back(v); });
    }
    std::vector<double> values;
};

TEST(GridSlider, ShowsAnOffGridValueUntilMoved) {
    GridSlider slider(0.05, 1.0, 0.05);
    Recorder recorded(slider);
    slider.showValue(0.12);
    EXPECT_EQ(slider.gridValue(), 0.12);
    EXPECT_TRUE(recorded.values.empty());

    // 0.12 lies 1.4 steps above the minimum; one step up must land on 2 steps, 0.15, not on 0.17.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(recorded.values.size(), 1u);
    EXPECT_DOUBLE_EQ(recorded.values.back(), 0.15);
}

TEST(GridSlider, EveryValueItSetsLiesOnTheGrid) {
    const struct {
        double min, max, step, start;
    } sliders[] = {{1.0, 15.0, 0.5, 5.0}, {0.05, 1.0, 0.05, 0.12}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.step);
        GridSlider slider(s.min, s.max, s.step);
        Recorder recorded(slider);
        slider.showValue(s.start);
        // The grids have 28 and 19 steps, so 40 additions also press against the upper end.
        for (int i = 0; i < 40; ++i)
            slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        for (int position : {7, 13, 101, 333, 0})
            slider.setSliderPosition(position);
        // The last position above was 0, so this move is a real change and the maximum is the last
        // value recorded.
        slider.triggerAction(QAbstractSlider::SliderToMaximum);
        ASSERT_FALSE(recorded.values.empty());
        for (double v : recorded.values) {
            const double steps = (v - s.min) / s.step;
            EXPECT_NEAR(steps, std::round(steps), 1e-9) << v;
            EXPECT_GE(v, s.min);
            EXPECT_LE(v, s.max);
            // Stored to the precision the labels show, not as accumulated binary sums.
            EXPECT_EQ(v, std::round(v * 100) / 100) << v;
        }
        EXPECT_EQ(recorded.values.back(), s.max);
    }
}

TEST(GridSlider, StepsFromTheStartValueAndClampsAtTheEnds) {
    GridSlider slider(1.0, 15.0, 0.5);
    Recorder recorded(slider);
    slider.showValue(5.0);
    slider.triggerAction(QAbstractSlider::SliderSingleStepSub);
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(recorded.values, (std::vector<double>{4.5, 5.0, 5.5}));
    slider.triggerAction(QAbstractSlider::SliderToMinimum);
    slider.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(recorded.values.back(), 1.0);
    EXPECT_EQ(slider.gridValue(), 1.0);
}

} // namespace
} // namespace karvo
