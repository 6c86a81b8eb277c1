#pragma once
// The frequency selector's knob without its window: the pointer's angle around the dial, the
// step a movement makes (with the correction where the pointer crosses the zero direction),
// the knob's place on its circle, the steps of the "Steps" group and the frequency bounds.
#include <QPoint>
#include <QRect>

#include <optional>

namespace dialogs::knob {

inline constexpr double kTwoPi = 6.283185308;
// Smallest turn that makes a step, radians (about 1 degree).
inline constexpr double kStepTurn = 0.01745;
inline constexpr double kMinMHz = 25;
inline constexpr double kMaxMHz = 1999.9999;

// "100.0", "25.0", "12.5", "10.0", "5.0", "1.0", "0.1" kHz, in MHz.
double StepMHz(int position);

// The dial's centre and the knob's radius.
QPoint DialCentre(const QRect& dial);
int KnobRadius(const QRect& dial, int knobHeight);

// The pointer clamped into the dial's rectangle.
QPoint ClampToDial(QPoint pointer, const QRect& dial);
// The angle 0..2pi, anticlockwise from the positive x axis with y up, of the clamped pointer
// around the dial's centre; nothing when it lies on the centre.
std::optional<double> PointerAngle(QPoint pointer, const QRect& dial);
// The steps one movement makes from the reference angle to the pointer angle: +1 raises (a
// clockwise turn), -1 lowers (anticlockwise), 0 none.
int StepsForTurn(double pointerAngle, double referenceAngle);
// The knob's centre on its circle at the angle, whole pixels.
QPoint KnobCentre(const QRect& dial, int knobHeight, double angle);

} // namespace dialogs::knob
