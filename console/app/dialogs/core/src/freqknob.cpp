#include "dialogs/freqknob.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dialogs::knob {

double StepMHz(int position) {
    static constexpr std::array<double, 7> kSteps{0.1, 0.025, 0.0125, 0.01, 0.005, 0.001, 0.0001};
    return position >= 0 && position < 7 ? kSteps[static_cast<std::size_t>(position)] : 0.01;
}

QPoint DialCentre(const QRect& dial) {
    return {dial.left() + dial.width() / 2, dial.top() + dial.height() / 2};
}

int KnobRadius(const QRect& dial, int knobHeight) {
    return dial.height() / 2 - knobHeight / 2 - 5;
}

QPoint ClampToDial(QPoint p, const QRect& dial) {
    return {std::clamp(p.x(), dial.left(), dial.left() + dial.width()),
            std::clamp(p.y(), dial.top(), dial.top() + dial.height())};
}

std::optional<double> PointerAngle(QPoint pointer, const QRect& dial) {
    const QPoint c = DialCentre(dial);
    const QPoint p = ClampToDial(pointer, dial);
    const double dx = p.x() - c.x();
    const double dy = c.y() - p.y(); // y up
    if (dx == 0 && dy == 0)
        return std::nullopt;
    double a = std::atan2(dy, dx);
    if (a < 0)
        a += kTwoPi;
    return a;
}

int StepsForTurn(double pointerAngle, double referenceAngle) {
    double turn = pointerAngle - referenceAngle;
    const double whole = std::trunc(turn);
    if (whole > 4)
        turn -= kTwoPi;
    else if (whole < -4)
        turn += kTwoPi;
    if (turn > kStepTurn)
        return -1;
    if (turn < -kStepTurn)
        return 1;
    return 0;
}

QPoint KnobCentre(const QRect& dial, int knobHeight, double angle) {
    const QPoint c = DialCentre(dial);
    const int r = KnobRadius(dial, knobHeight);
    return {c.x() + static_cast<int>(r * std::cos(angle)),
            c.y() - static_cast<int>(r * std::sin(angle))};
}

} // namespace dialogs::knob
