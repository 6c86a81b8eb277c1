#include "controls/myspinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace controls {

namespace {
constexpr int kButtonWidth = 15;
constexpr int kButtonFirstHeight = 17;
constexpr int kBorderHeight = 1;

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return b;
}
} // namespace

TBaseSpinEdit::TBaseSpinEdit(QWidget* parent) : TCustomEdit(parent) {
    buttons_ = new QWidget(this);
    buttons_->setObjectName(QStringLiteral("Button"));
    auto* layout = new QVBoxLayout(buttons_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = makeArrow(buttons_, Qt::UpArrow, "UpButton");
    down_ = makeArrow(buttons_, Qt::DownArrow, "DownButton");
    layout->addWidget(up_);
    layout->addWidget(down_);
    buttons_->setGeometry(width() - kButtonWidth, 0, kButtonWidth, kButtonFirstHeight);
    connect(up_, &QToolButton::clicked, this, [this] { UpClick(); });
    connect(down_, &QToolButton::clicked, this, [this] { DownClick(); });
    setText(QStringLiteral("0"));
    SetEditRect();
    setMinimumHeight(GetMinHeight());
}

int TBaseSpinEdit::CheckValue(int v) const {
    if (max_ == min_)
        return v;
    if (v < min_)
        return min_;
    if (v > max_)
        return max_;
    return v;
}

int TBaseSpinEdit::GetValue() {
    bool ok = false;
    const int v = text().toInt(&ok);
    if (ok)
        return v;
    setText(QString::number(min_));
    return min_;
}

void TBaseSpinEdit::SetValue(int v) {
    setText(QString::number(CheckValue(v)));
}

namespace {
// Steps without overflowing: a step past the 32-bit range stops at its end.
int stepped(int v, long long by) {
    const long long r = static_cast<long long>(v) + by;
    if (r > INT_MAX)
        return INT_MAX;
    if (r < INT_MIN)
        return INT_MIN;
    return static_cast<int>(r);
}
} // namespace

void TBaseSpinEdit::UpClick() {
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    SetValue(stepped(GetValue(), increment_));
}

void TBaseSpinEdit::DownClick() {
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    SetValue(stepped(GetValue(), -static_cast<long long>(increment_)));
}

int TBaseSpinEdit::GetMinHeight() const {
    const int boxH = QFontMetrics(font()).height();
    const int sysH = QFontMetrics(QApplication::font()).height();
    return 4 * kBorderHeight + std::min(sysH, boxH) / 4 + boxH + 2;
}

bool TBaseSpinEdit::KeyPress(QChar key) {
    // The box takes any character; with its editor disabled it takes none.
    return editorEnabled_;
}

void TBaseSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        KeyDown(e);
        return;
    }
    if (!editorEnabled_ && (e->key() == Qt::Key_Delete || e->matches(QKeySequence::Cut) ||
                            e->matches(QKeySequence::Paste))) {
        e->accept();
        return;
    }
    TCustomEdit::keyPressEvent(e);
}

void TBaseSpinEdit::KeyDown(QKeyEvent* e) {
    e->accept();
    if (e->key() == Qt::Key_Up)
        UpClick();
    else
        DownClick();
}

void TBaseSpinEdit::focusInEvent(QFocusEvent* e) {
    TCustomEdit::focusInEvent(e);
    DoEnter(e);
}

void TBaseSpinEdit::DoEnter(QFocusEvent* e) {
    const bool byKeyboard = e->reason() == Qt::TabFocusReason ||
                            e->reason() == Qt::BacktabFocusReason ||
                            e->reason() == Qt::ShortcutFocusReason;
    if (autoSelect_ && byKeyboard)
        selectAll();
}

void TBaseSpinEdit::DoExit() {
    SetValue(GetValue());
    TCustomEdit::DoExit();
}

void TBaseSpinEdit::resizeEvent(QResizeEvent* e) {
    TCustomEdit::resizeEvent(e);
    WMSize();
}

void TBaseSpinEdit::changeEvent(QEvent* e) {
    TCustomEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        setMinimumHeight(GetMinHeight());
}

void TBaseSpinEdit::WMSize() {
    if (height() < GetMinHeight())
        setMinimumHeight(GetMinHeight());
    buttons_->setGeometry(width() - kButtonWidth, 0, kButtonWidth, height());
    SetEditRect();
}

void TBaseSpinEdit::SetEditRect() {
    setTextMargins(0, 0, kButtonWidth, 0);
}

// ---- TMySpinEdit ------------------------------------------------------------

TMySpinEdit::TMySpinEdit(QWidget* parent) : TBaseSpinEdit(parent) {
    SetAlignmentType(align_);
}

void TMySpinEdit::SetType(NUMTYPE type) {
    type_ = type == NUMTYPE::SIGNEDINT ? NUMTYPE::SIGNEDINT : NUMTYPE::INTEGER;
}

void TMySpinEdit::SetFormat(const QString& pattern) {
    format_ = numrules::spinFormat(pattern);
}

void TMySpinEdit::SetAlignment(ALIGNTYPE a) {
    align_ = a;
    SetAlignmentType(a);
}

bool TMySpinEdit::KeyPress(QChar key) {
    if (!EditorEnabled() || isReadOnly())
        return false;
    return TCustomEdit::KeyPress(key);
}

bool TMySpinEdit::Validate() {
    if (!numrules::allAllowed(AllowedChars(), text())) {
        clear();
        return false;
    }
    if (text().isEmpty())
        return true;
    auto v = numrules::parseWhole(text());
    if (!v)
        return false;
    if (MaxValue() != 0 && *v > MaxValue()) {
        setText(numrules::formatFloat(format_, MaxValue()));
        v = numrules::parseWhole(text());
    }
    if (v && *v < MinValue())
        setText(numrules::formatFloat(format_, MinValue()));
    return true;
}

int TMySpinEdit::GetValue() {
    Validate();
    return TBaseSpinEdit::GetValue();
}

void TMySpinEdit::SetValue(int v) {
    setText(numrules::formatFloat(format_, CheckValue(v)));
}

void TMySpinEdit::UpClick() {
    TBaseSpinEdit::UpClick(); // steps through SetValue, which formats
}

void TMySpinEdit::DownClick() {
    TBaseSpinEdit::DownClick();
}

void TMySpinEdit::DoExit() {
    if (Validate())
        TBaseSpinEdit::DoExit();
}

} // namespace controls
