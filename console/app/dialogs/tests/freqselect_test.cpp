// The frequency selector through its form: the knob turned with the mouse (one step per
// movement of more than about a degree, no jump across the zero direction), the arrow keys,
// typing, and the 300 ms apply that makes a temporary channel.
#include "freqselectform.h"

#include "qtwait.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dialogs::TFreqSelectForm;

struct Applied {
    std::vector<std::pair<double, int>> got; // frequency, antenna
};

class FreqSelect : public ::testing::Test {
protected:
    void SetUp() override {
        form_.OnApply = [this](std::unique_ptr<channels::TChannel> c) {
            EXPECT_TRUE(c->Temporary);
            names_.push_back(c->Name);
            applied_.push_back({c->Frequency, c->Antenna});
        };
        channels::TChannel start("start", 146.52);
        form_.ShowChannel(&start);
    }
    // A point on a circle of radius r around the dial's centre at an angle (degrees,
    // anticlockwise from the right, y up).
    QPoint at(double degrees, int r = 44) const {
        const QRect d = form_.DialRect();
        const QPoint c(d.left() + d.width() / 2, d.top() + d.height() / 2);
        const double a = degrees * M_PI / 180;
        return {c.x() + static_cast<int>(std::lround(r * std::cos(a))),
                c.y() - static_cast<int>(std::lround(r * std::sin(a)))};
    }
    double frequency() { return form_.FrequencyText->GetValue(); }

    TFreqSelectForm form_;
    std::vector<std::pair<double, int>> applied_;
    std::vector<std::string> names_;
};

TEST_F(FreqSelect, KnobStepsPerMovementAndCrossesZeroWithoutAJump) {
    EXPECT_DOUBLE_EQ(form_.StepMHz(), 0.01);
    const struct {
        double from, to, by; // degrees of the movements
        int steps;           // frequency change in steps
    } cases[] = {
        {90, 0, -3, 30},   // a quarter turn clockwise in 3-degree movements: one step each
        {90, 0, -15, 6},   // the same turn in fewer, larger movements: fewer steps
        {30, -30, -3, 20}, // across the zero direction, clockwise
        {-30, 30, 3, -20}, // and back, anticlockwise
    };
    for (const auto& c : cases) {
        const double before = frequency();
        form_.KnobMouseDown(at(c.from));
        int moves = 0;
        for (double a = c.from + c.by; c.by < 0 ? a >= c.to - 1e-9 : a <= c.to + 1e-9; a += c.by) {
            form_.KnobMouseMove(at(a));
            ++moves;
        }
        form_.KnobMouseUp();
        EXPECT_NEAR((frequency() - before) / 0.01, c.steps, 0.01)
            << c.from << " to " << c.to << " by " << c.by << " (" << moves << " moves)";
    }
}

TEST_F(FreqSelect, KeysTypingAndTheApply) {
    // Several arrow presses in quick succession: one apply, 300 ms after the last.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form_.FrequencyText, Qt::Key_Up);
    EXPECT_NEAR(frequency(), 146.55, 1e-9);
    EXPECT_TRUE(applied_.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !applied_.empty(); }, 2000));
    testsupport::pumpFor(400);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_NEAR(applied_[0].first, 146.55, 1e-9);
    EXPECT_EQ(names_[0], "146.55");

    // Only the antenna: tuned again with the same frequency.
    form_.AntennaGroup->button(2)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return applied_.size() == 2; }, 2000));
    EXPECT_NEAR(applied_[1].first, 146.55, 1e-9);
    EXPECT_EQ(applied_[1].second, 2);

    // Typed: "Set" shows, and a frequency above the top is read as the top.
    form_.FrequencyText->selectAll();
    QTest::keyClicks(form_.FrequencyText, "2500");
    EXPECT_TRUE(form_.Typed());
    EXPECT_FALSE(form_.SetFreqBut->isHidden());
    form_.SetFreqBut->click();
    ASSERT_EQ(applied_.size(), 3u);
    EXPECT_DOUBLE_EQ(applied_[2].first, 1999.9999);
    EXPECT_TRUE(form_.SetFreqBut->isHidden());
}

} // namespace
