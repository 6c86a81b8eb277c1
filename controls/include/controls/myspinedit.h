#pragma once
// Spin boxes: TBaseSpinEdit, an edit box with an up/down button at its
// right edge stepping a whole number by Increment within [MinValue,
// MaxValue] (no bounds when the two are equal), and TMySpinEdit, which adds
// the whole-number key filter, the clamp on leaving and a display format.
#include "controls/customedit.h"

class QToolButton;
class QWidget;

namespace controls {

class TBaseSpinEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TBaseSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    void SetMinValue(int v) { min_ = v; }
    int MaxValue() const { return max_; }
    void SetMaxValue(int v) { max_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    // When false the text cannot be typed into; the buttons still step.
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool on) { editorEnabled_ = on; }
    // Entering the box by keyboard selects all of its text.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }

    // The text as a whole number; a text that is none becomes MinValue,
    // which is returned.
    int Value() { return GetValue(); }
    virtual int GetValue();
    // Writes the number clamped by CheckValue().
    virtual void SetValue(int v);
    // The number held in [MinValue, MaxValue] unless the two are equal.
    int CheckValue(int v) const;

    // One step up or down through Value (a read-only box beeps instead).
    virtual void UpClick();
    virtual void DownClick();

    // The lowest height at which the text fits.
    int GetMinHeight() const;
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    bool KeyPress(QChar key) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Up and Down step the number.
    virtual void KeyDown(QKeyEvent* e);
    virtual void DoEnter(QFocusEvent* e);
    void DoExit() override;
    // Keeps the button at the right edge and the text clear of it.
    void SetEditRect();
    void WMSize();

private:
    QWidget* buttons_;
    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
    bool autoSelect_ = true;
};

class TMySpinEdit : public TBaseSpinEdit {
    Q_OBJECT
public:
    explicit TMySpinEdit(QWidget* parent = nullptr);

    NUMTYPE TypeSelect() const { return type_; }
    void SetType(NUMTYPE type);
    QString Format() const { return format_; }
    // See numrules::spinFormat.
    void SetFormat(const QString& pattern);
    ALIGNTYPE Alignment() const { return align_; }
    void SetAlignment(ALIGNTYPE a);

    // Characters first, then the whole number clamped into its bounds (a
    // MaxValue of 0 means no upper bound).
    bool Validate();
    int GetValue() override;
    void SetValue(int v) override;
    void UpClick() override;
    void DownClick() override;

protected:
    CharSet AllowedChars() const override { return numrules::wholeCharSetOf(type_); }
    bool KeyPress(QChar key) override;
    void DoExit() override;

private:
    NUMTYPE type_ = NUMTYPE::INTEGER;
    QString format_ = QStringLiteral("######0");
    ALIGNTYPE align_ = ALIGNTYPE::RIGHT;
};

} // namespace controls
