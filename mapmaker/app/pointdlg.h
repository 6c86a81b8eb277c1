#pragma once
// "Enter Point": the latitude and longitude of a fixed point, as direction,
// whole degrees, minutes and (in the seconds layout) seconds. Created once;
// it keeps its values between uses.
#include "mapmaker/georef.h"

#include <QDialog>

class QComboBox;
class QLabel;

namespace controls {
class TIntEdit;
class TFloatEdit;
} // namespace controls

namespace mapmaker {

class TEnterPoint : public QDialog {
public:
    explicit TEnterPoint(QWidget* parent = nullptr);

    // Seconds layout (false) or minutes layout (true): in the minutes layout
    // the seconds column is hidden and the minutes boxes are widened.
    void SetMinutesLayout(bool minutes);
    bool MinutesLayout() const { return minutesLayout_; }

    // The values as a position (see locationFromEntry).
    geo::TLocation Location();

    QComboBox* LatDirBox = nullptr;
    QComboBox* LongDirBox = nullptr;
    controls::TIntEdit* LatDegEdit = nullptr;
    controls::TIntEdit* LongDegEdit = nullptr;
    controls::TFloatEdit* LatMinEdit = nullptr;
    controls::TFloatEdit* LongMinEdit = nullptr;
    controls::TFloatEdit* LatSecEdit = nullptr;
    controls::TFloatEdit* LongSecEdit = nullptr;
    QLabel* SecLabel = nullptr;

private:
    bool minutesLayout_ = false;
};

} // namespace mapmaker
