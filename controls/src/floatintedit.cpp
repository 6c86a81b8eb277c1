#include "controls/floatintedit.h"

namespace controls {

TNumBaseEdit::TNumBaseEdit(QWidget* parent) : TCustomEdit(parent) {
    SetAlignmentType(align_);
}

void TNumBaseEdit::SetAlignment(ALIGNTYPE a) {
    align_ = a;
    SetAlignmentType(a);
}

bool TNumBaseEdit::CheckChars() {
    if (!numrules::allAllowed(AllowedChars(), text())) {
        clear();
        return false;
    }
    return true;
}

void TNumBaseEdit::ClampInto(const std::function<QString(double)>& clampText) {
    if (text().isEmpty())
        return;
    auto v = numrules::parseNumber(text());
    if (!v)
        return;
    if (max_ != 0 && *v > max_) {
        setText(clampText(max_));
        v = numrules::parseNumber(text());
    }
    if (v && *v < min_)
        setText(clampText(min_));
}

bool TNumBaseEdit::Validate() {
    return CheckChars();
}

void TNumBaseEdit::DoExit() {
    if (Validate())
        TCustomEdit::DoExit();
}

// ---- TIntEdit ---------------------------------------------------------------

TIntEdit::TIntEdit(QWidget* parent) : TNumBaseEdit(parent) {
    SetAllowedChars(numrules::wholeCharSetOf(type_));
}

void TIntEdit::SetType(NUMTYPE type) {
    type_ = type == NUMTYPE::SIGNEDINT ? NUMTYPE::SIGNEDINT : NUMTYPE::INTEGER;
    SetAllowedChars(numrules::wholeCharSetOf(type_));
}

bool TIntEdit::Validate() {
    ClampInto(numrules::truncatedText);
    if (!CheckChars())
        return false;
    // Allowed characters that make no number ("+", "1-2") fail and stay.
    return text().isEmpty() || numrules::parseNumber(text()).has_value();
}

int TIntEdit::GetValue() {
    if (!Validate() || text().isEmpty())
        return 0;
    return numrules::parseWhole(text()).value_or(0);
}

void TIntEdit::SetValue(int v) {
    if (type_ == NUMTYPE::INTEGER && v < 0)
        v = 0;
    setText(QString::number(v));
}

// ---- TFloatEdit -------------------------------------------------------------

TFloatEdit::TFloatEdit(QWidget* parent) : TNumBaseEdit(parent) {
    SetAllowedChars(CharSet::Exponential);
}

bool TFloatEdit::Validate() {
    // A lone "-" is a negative number being typed: not clamped, reads as 0.
    const bool loneMinus = text() == QLatin1String("-");
    if (!loneMinus)
        ClampInto([this](double bound) { return numrules::formatFloat(format_, bound); });
    if (!CheckChars())
        return false;
    return loneMinus || text().isEmpty() || numrules::parseNumber(text()).has_value();
}

double TFloatEdit::GetValue() {
    if (!Validate() || text().isEmpty() || text() == QLatin1String("-"))
        return 0;
    return numrules::parseNumber(text()).value_or(0);
}

void TFloatEdit::SetValue(double v) {
    setText(numrules::formatFloat(format_, v));
}

} // namespace controls
