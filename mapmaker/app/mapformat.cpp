#include "mapformat.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mapmaker {

TMapFormatDlg::TMapFormatDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MapFormatDlg"));
    setWindowTitle(QStringLiteral("Select Format"));
    auto* group = new QGroupBox(QStringLiteral("Map Format"), this);
    group->setObjectName(QStringLiteral("MapFormatGroup"));
    auto* inner = new QVBoxLayout(group);
    Rgb24 = new QRadioButton(QStringLiteral("24 bit (best resolution)"), group);
    Rgb24->setObjectName(QStringLiteral("Item0"));
    Indexed8 = new QRadioButton(QStringLiteral("8 bit (smaller file size)"), group);
    Indexed8->setObjectName(QStringLiteral("Item1"));
    inner->addWidget(Rgb24);
    inner->addWidget(Indexed8);
    Rgb24->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ok);
}

int TMapFormatDlg::ItemIndex() const {
    return Indexed8->isChecked() ? 1 : 0;
}

void TMapFormatDlg::SetItemIndex(int index) {
    (index == 1 ? Indexed8 : Rgb24)->setChecked(true);
}

} // namespace mapmaker
