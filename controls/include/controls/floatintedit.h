#pragma once
// The number boxes built on TNumBaseEdit: TIntEdit for whole numbers and
// TFloatEdit for real numbers shown in a number format. Both clamp their
// number into [MinValue, MaxValue] (a MaxValue of 0 means no upper bound)
// before checking characters, and TFloatEdit leaves a lone "-" alone so a
// negative number can be typed.
#include "controls/customedit.h"

#include <functional>

namespace controls {

class TNumBaseEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TNumBaseEdit(QWidget* parent = nullptr);

    double MinValue() const { return min_; }
    void SetMinValue(double v) { min_ = v; }
    double MaxValue() const { return max_; }
    void SetMaxValue(double v) { max_ = v; }
    ALIGNTYPE Alignment() const { return align_; }
    void SetAlignment(ALIGNTYPE a);

    // The character check alone: a text holding a character the box does
    // not allow is emptied and fails.
    virtual bool Validate();

protected:
    CharSet AllowedChars() const override { return allowed_; }
    void SetAllowedChars(CharSet set) { allowed_ = set; }
    void DoExit() override;
    // Steps shared by the subclasses: the character check, and the clamp of
    // the text's number into the bounds with the given bound text.
    bool CheckChars();
    void ClampInto(const std::function<QString(double)>& clampText);

private:
    CharSet allowed_ = CharSet::Digits;
    double min_ = 0;
    double max_ = 0;
    ALIGNTYPE align_ = ALIGNTYPE::LEFT;
};

class TIntEdit : public TNumBaseEdit {
    Q_OBJECT
public:
    explicit TIntEdit(QWidget* parent = nullptr);

    // INTEGER (digits) or SIGNEDINT (digits and signs); other kinds are
    // taken as INTEGER.
    NUMTYPE TypeSelect() const { return type_; }
    void SetType(NUMTYPE type);

    // 0 when validation fails or the box is empty, else the whole number.
    int Value() { return GetValue(); }
    int GetValue();
    // A negative number written to an INTEGER box writes 0.
    void SetValue(int v);

    bool Validate() override;

private:
    NUMTYPE type_ = NUMTYPE::INTEGER;
};

class TFloatEdit : public TNumBaseEdit {
    Q_OBJECT
public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    // The number format pattern values are written with ("###0.00").
    QString Format() const { return format_; }
    void SetFormat(const QString& f) { format_ = f; }

    // 0 when validation fails, the box is empty or holds a lone "-".
    double Value() { return GetValue(); }
    double GetValue();
    void SetValue(double v);

    bool Validate() override;

private:
    QString format_ = QStringLiteral("###0.00");
};

} // namespace controls
