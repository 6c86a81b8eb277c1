// The frequency selector's knob geometry and the DF settings dialogs' codes and reply views.
#include "dialogs/dfsettingsrules.h"
#include "dialogs/freqknob.h"

#include "dfproto/settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dialogs;

const QRect kDial(10, 10, 89, 89); // centre (54, 54)

TEST(Knob, PointerAngleIsAnticlockwiseFromTheRightWithYUp) {
    const struct {
        QPoint p;
        double angle;
    } cases[] = {{{100, 54}, 0},
                 {{54, 0}, knob::kTwoPi / 4},
                 {{0, 54}, knob::kTwoPi / 2},
                 {{54, 200}, 3 * knob::kTwoPi / 4}};
    for (const auto& c : cases)
        EXPECT_NEAR(*knob::PointerAngle(c.p, kDial), c.angle, 1e-6) << c.p.x() << "," << c.p.y();
    EXPECT_FALSE(knob::PointerAngle({54, 54}, kDial));
    EXPECT_EQ(knob::KnobRadius(kDial, 20), 29);
    EXPECT_EQ(knob::KnobCentre(kDial, 20, 0), QPoint(83, 54));
}

TEST(Knob, StepsPerMovement) {
    const struct {
        double pointer, reference;
        int steps;
    } cases[] = {
        {1.0, 1.0, 0},    {1.01, 1.0, 0}, // under a degree
        {1.03, 1.0, -1},                  // anticlockwise lowers
        {0.97, 1.0, 1},                   // clockwise raises
        {1.5, 1.0, -1},                   // a big turn is still one step
        {6.27, 0.01, 1},                  // clockwise across the zero direction: one step up
        {0.01, 6.27, -1},                 // anticlockwise across it: one step down
    };
    for (const auto& c : cases)
        EXPECT_EQ(knob::StepsForTurn(c.pointer, c.reference), c.steps)
            << c.pointer << " from " << c.reference;
    EXPECT_DOUBLE_EQ(knob::StepMHz(3), 0.01);
    EXPECT_DOUBLE_EQ(knob::StepMHz(6), 0.0001);
}

TEST(DFSettings, Codes) {
    EXPECT_EQ(dfset::AveragesCode(0), 5); // "20"
    EXPECT_EQ(dfset::AveragesCode(4), 1); // "1"
    EXPECT_EQ(dfset::SweepRateCode(0), 10);
    EXPECT_EQ(dfset::SweepRateCode(4), 6);
    EXPECT_EQ(dfset::PulseCode(0), 14);
    EXPECT_EQ(dfset::PulseCode(1), 13);
    EXPECT_EQ(dfset::PulseCode(2), 977);
    EXPECT_EQ(dfset::CalibrationCode(206), 239);
    EXPECT_EQ(dfset::CalibrationCode(207), 256);
    EXPECT_FALSE(dfset::CalibrationCode(360));
    EXPECT_FALSE(dfset::CalibrationCode(-1));
}

TEST(DFSettings, PanelAndParameterViews) {
    const struct {
        const char* payload;
        int avg, sweep;
        bool dim, att, pulse;
    } cases[] = {
        {"P034", 4, 1, true, false, true},   // flags 4: dim (bit 0 clear), pulse
        {"P401", 0, 4, false, false, false}, // flags 1: bright, no attenuator, mode as it was
        {"P22B", 2, 2, false, true, false},
    };
    for (const auto& c : cases) {
        const std::string s = c.payload;
        const auto v = dfset::ShowPanel({reinterpret_cast<const std::uint8_t*>(s.data()), 4});
        ASSERT_TRUE(v) << s;
        EXPECT_EQ(v->averagesPosition, c.avg) << s;
        EXPECT_EQ(v->sweepPosition, c.sweep) << s;
        EXPECT_EQ(v->dim, c.dim) << s;
        EXPECT_EQ(v->attenuator, c.att) << s;
        EXPECT_EQ(v->pulse, c.pulse) << s;
    }
    dfproto::ParameterSettings p;
    p.pulseMode = 2;
    p.selfTest = true;
    const auto bytes = dfproto::EncodeParameters(p);
    const auto v = dfset::ShowParameters(bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pulsePosition, 2);
    EXPECT_TRUE(v->selfTest);
    EXPECT_EQ(dfset::NoResponseText("North", "Set Averages"),
              "The direction finder at North did not respond to the last Set Averages "
              "command.\r\nWould you like to try again");
}

} // namespace
