#include "controls/numedit.h"

namespace controls {

TNumEdit::TNumEdit(QWidget* parent) : TCustomEdit(parent) {
    SetAlignmentType(ALIGNTYPE::RIGHT);
}

void TNumEdit::SetType(NUMTYPE type) {
    type_ = type;
}

QString TNumEdit::ClampedText(double bound) const {
    switch (type_) {
    case NUMTYPE::NUMERAL:
        return numrules::shortestText(bound);
    case NUMTYPE::EXPONENTIAL:
        return numrules::shortestGeneral(bound);
    case NUMTYPE::INTEGER:
    case NUMTYPE::SIGNEDINT:
        break;
    }
    return numrules::truncatedText(bound);
}

bool TNumEdit::Validate() {
    if (!numrules::allAllowed(AllowedChars(), text())) {
        clear();
        return false;
    }
    if (text().isEmpty())
        return true;
    auto v = numrules::parseNumber(text());
    if (!v)
        return false;
    if (max_ != 0 && *v > max_) {
        setText(ClampedText(max_));
        v = numrules::parseNumber(text());
    }
    if (v && *v < min_)
        setText(ClampedText(min_));
    return true;
}

int TNumEdit::GetInt() {
    if (!Validate() || text().isEmpty())
        return 0;
    return numrules::parseWhole(text()).value_or(0);
}

double TNumEdit::GetDouble() {
    if (!Validate() || text().isEmpty())
        return 0;
    return numrules::parseNumber(text()).value_or(0);
}

void TNumEdit::DoExit() {
    if (Validate())
        TCustomEdit::DoExit();
}

} // namespace controls
