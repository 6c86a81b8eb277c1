#include "unitconsole/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace unitconsole {

TRadioGroup::TRadioGroup(const QString& name, const QString& caption, const QStringList& items,
                         QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), layout_(new QVBoxLayout(this)) {
    setObjectName(name);
    group_->setExclusive(true);
    layout_->setContentsMargins(6, 2, 6, 2);
    layout_->setSpacing(0);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == index_)
            return;
        index_ = id;
        emit Click();
    });
    SetItems(items);
}

void TRadioGroup::SetItems(const QStringList& items) {
    for (auto* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QString::number(i));
        group_->addButton(b, i);
        layout_->addWidget(b);
        buttons_.push_back(b);
    }
    const int keep = index_ < Count() ? index_ : -1;
    index_ = -2; // force the buttons to follow
    const QSignalBlocker quiet(this);
    SetItemIndex(keep);
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= Count())
        index = Count() - 1;
    if (index == index_)
        return;
    index_ = index;
    if (index < 0) {
        group_->setExclusive(false);
        for (auto* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
    } else {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    }
    emit Click();
}

} // namespace unitconsole
