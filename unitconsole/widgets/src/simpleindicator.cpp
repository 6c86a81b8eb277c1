#include "unitconsole/simpleindicator.h"

#include <QLabel>
#include <QPainter>

namespace unitconsole {

namespace {
const QColor kOff(0x00, 0xFF, 0x00); // lime
const QColor kOn(0xFF, 0x00, 0x00);  // red
} // namespace

TShape::TShape(QWidget* parent) : QWidget(parent), color_(kOff) {
    setFixedSize(TSimpleIndicator::kSize, TSimpleIndicator::kSize);
}

void TShape::SetColor(const QColor& c) {
    color_ = c;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(color_);
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

TSimpleIndicator::TSimpleIndicator(QWidget* group, const QString& text)
    : shape_(new TShape(group)), label_(new QLabel(text, group)) {
    label_->adjustSize();
    shape_->show();
    label_->show();
}

TSimpleIndicator::~TSimpleIndicator() {
    delete shape_;
    delete label_;
}

void TSimpleIndicator::SetState(bool on) {
    on_ = on;
    shape_->SetColor(on ? kOn : kOff);
}

void TSimpleIndicator::Place(int y) {
    shape_->move(kLeft, y - kSize / 2);
    // The label's top sits half its font's height below the centre line, as
    // the lamps were always drawn.
    label_->move(kLeft + kSize + kGap,
                 y + label_->fontMetrics().height() / 2 - label_->fontMetrics().height());
}

TStateIndicator::TStateIndicator(QWidget* parent) : QGroupBox(parent) {}

TStateIndicator::~TStateIndicator() {
    lamps_.clear();
}

void TStateIndicator::SetIndicatorList(const QStringList& texts) {
    lamps_.clear();
    texts_.clear();
    for (const QString& t : texts)
        AddIndicator(t);
    if (itemIndex_ >= GetCount())
        itemIndex_ = -1;
    SetItemIndex(itemIndex_);
    update();
}

void TStateIndicator::AddIndicator(const QString& text) {
    texts_ << text;
    lamps_.push_back(std::make_unique<TSimpleIndicator>(this, text));
    DoSpacing();
}

void TStateIndicator::DoSpacing() {
    if (lamps_.empty())
        return;
    const int step = height() / (GetCount() + 1);
    for (int i = 0; i < GetCount(); ++i)
        lamps_[static_cast<std::size_t>(i)]->Place(step * (i + 1));
}

void TStateIndicator::SetItemIndex(int index) {
    if (itemIndex_ >= 0 && itemIndex_ < GetCount())
        lamps_[static_cast<std::size_t>(itemIndex_)]->SetState(false);
    itemIndex_ = index;
    if (index >= 0 && index < GetCount())
        lamps_[static_cast<std::size_t>(index)]->SetState(true);
}

void TStateIndicator::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    DoSpacing();
}

} // namespace unitconsole
