#include "pointdlg.h"

#include "controls/floatintedit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mapmaker {
namespace {

controls::TFloatEdit* floatBox(QWidget* parent, const char* name, const char* format) {
    auto* e = new controls::TFloatEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetFormat(QLatin1String(format));
    e->SetMaxValue(60);
    e->SetValue(0);
    return e;
}

controls::TIntEdit* degBox(QWidget* parent, const char* name, int max) {
    auto* e = new controls::TIntEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetMaxValue(max);
    e->SetValue(45);
    e->setFixedWidth(33);
    return e;
}

QComboBox* dirBox(QWidget* parent, const char* name, const char* a, const char* b) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems({QLatin1String(a), QLatin1String(b)});
    c->setCurrentIndex(-1);
    return c;
}

AngleEntry entryOf(QComboBox* dir, controls::TIntEdit* deg, controls::TFloatEdit* min,
                   controls::TFloatEdit* sec) {
    return AngleEntry{dir->currentIndex(), deg->GetValue(), min->GetValue(), sec->GetValue()};
}

} // namespace

TEnterPoint::TEnterPoint(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EnterPoint"));
    setWindowTitle(QStringLiteral("Enter Point"));
    auto* box = new QGroupBox(QStringLiteral("Position"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(box);
    const char* heads[] = {"Dir", "Deg", "Min", "Sec"};
    for (int c = 0; c < 4; ++c) {
        auto* l = new QLabel(QLatin1String(heads[c]), box);
        grid->addWidget(l, 0, c + 1);
        if (c == 3)
            SecLabel = l;
    }
    SecLabel->setObjectName(QStringLiteral("SecLabel"));
    grid->addWidget(new QLabel(QStringLiteral("Latitude"), box), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Longitude"), box), 2, 0);
    LatDirBox = dirBox(box, "LatDirBox", "N", "S");
    LongDirBox = dirBox(box, "LongDirBox", "E", "W");
    LatDegEdit = degBox(box, "LatDegEdit", 90);
    LongDegEdit = degBox(box, "LongDegEdit", 179);
    LatMinEdit = floatBox(box, "LatMinEdit", "#0.##");
    LongMinEdit = floatBox(box, "LongMinEdit", "#0.##");
    LatSecEdit = floatBox(box, "LatSecEdit", "#0.0");
    LongSecEdit = floatBox(box, "LongSecEdit", "#0.0");
    LatSecEdit->setFixedWidth(40);
    LongSecEdit->setFixedWidth(40);
    grid->addWidget(LatDirBox, 1, 1);
    grid->addWidget(LatDegEdit, 1, 2);
    grid->addWidget(LatMinEdit, 1, 3);
    grid->addWidget(LatSecEdit, 1, 4);
    grid->addWidget(LongDirBox, 2, 1);
    grid->addWidget(LongDegEdit, 2, 2);
    grid->addWidget(LongMinEdit, 2, 3);
    grid->addWidget(LongSecEdit, 2, 4);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* fix = buttons->addButton(QStringLiteral("Fix"), QDialogButtonBox::AcceptRole);
    fix->setObjectName(QStringLiteral("FixBtn"));
    fix->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
    SetMinutesLayout(false);
}

void TEnterPoint::SetMinutesLayout(bool minutes) {
    minutesLayout_ = minutes;
    SecLabel->setVisible(!minutes);
    LatSecEdit->setVisible(!minutes);
    LongSecEdit->setVisible(!minutes);
    const int width = minutes ? 59 : 21;
    LatMinEdit->setFixedWidth(width);
    LongMinEdit->setFixedWidth(width);
}

geo::TLocation TEnterPoint::Location() {
    return locationFromEntry(entryOf(LatDirBox, LatDegEdit, LatMinEdit, LatSecEdit),
                             entryOf(LongDirBox, LongDegEdit, LongMinEdit, LongSecEdit),
                             minutesLayout_);
}

} // namespace mapmaker
