#pragma once
// TNumEdit: an edit box for one number of a chosen kind, always
// right-aligned. It takes only the characters of its kind (TypeSelect), and
// on leaving it or before its number is read pulls the number into
// [MinValue, MaxValue] (a MaxValue of 0 means no upper bound).
#include "controls/customedit.h"

namespace controls {

class TNumEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    NUMTYPE TypeSelect() const { return type_; }
    void SetType(NUMTYPE type);
    double MinValue() const { return min_; }
    void SetMinValue(double v) { min_ = v; }
    double MaxValue() const { return max_; }
    void SetMaxValue(double v) { max_ = v; }

    // Empties a text holding a character its kind does not allow (and
    // fails); otherwise clamps the number into its bounds. A text of allowed
    // characters that is no number ("1-2", "+") fails and is left as typed.
    bool Validate();
    // 0 when validation fails or the box is empty, else the number
    // (GetInt: truncated towards zero, held in the 32-bit range).
    int GetInt();
    double GetDouble();

protected:
    CharSet AllowedChars() const override { return numrules::charSetOf(type_); }
    void DoExit() override;

private:
    QString ClampedText(double bound) const;

    NUMTYPE type_ = NUMTYPE::INTEGER;
    double min_ = 0;
    double max_ = 0;
};

} // namespace controls
