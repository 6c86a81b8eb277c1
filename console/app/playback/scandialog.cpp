#include "scandialog.h"

#include "channels/channelcontrol.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>

namespace azimark {

namespace {

QSpinBox* spin(QWidget* parent, const char* name, const char* hint, int low, int high) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setToolTip(QString::fromLatin1(hint));
    s->setRange(low, high);
    return s;
}

} // namespace

TScanDialog::TScanDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ScanDialog"));
    setWindowTitle(QStringLiteral("Scan Parameters"));
    auto* grid = new QGridLayout(this);
    DwellEnable = new QCheckBox(QStringLiteral("Time to dwell on a channel"), this);
    DwellEnable->setObjectName(QStringLiteral("DwellEnable"));
    DwellSelect = spin(this, "DwellSelect", "Time to wait for a signal", 1, 1000);
    DelayEnable =
        new QCheckBox(QStringLiteral("Time to stay on a channel after receipt of a bearing"), this);
    DelayEnable->setObjectName(QStringLiteral("DelayEnable"));
    DelaySelect =
        spin(this, "DelaySelect", "Delay before commencing scan after signal is received", 1, 30);
    DelayNoBearingEnable =
        new QCheckBox(QStringLiteral("Time to stay on channel after no bearing is received"), this);
    DelayNoBearingEnable->setObjectName(QStringLiteral("DelayNoBearingEnable"));
    NoBearingDelaySelect = spin(this, "NoBearingDelaySelect",
                                "Delay before commencing scan after signal is received", 0, 120);
    grid->addWidget(DwellEnable, 0, 0);
    grid->addWidget(DwellSelect, 0, 1);
    grid->addWidget(DelayEnable, 1, 0);
    grid->addWidget(DelaySelect, 1, 1);
    grid->addWidget(DelayNoBearingEnable, 2, 0);
    grid->addWidget(NoBearingDelaySelect, 2, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    grid->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QCheckBox* c : {DwellEnable, DelayEnable, DelayNoBearingEnable})
        connect(c, &QCheckBox::toggled, this, &TScanDialog::UpdateEnables);
}

void TScanDialog::SetValues(bool dwell, int dwellMs, bool delay, int delayMs, bool noBearing,
                            int noBearingMs) {
    DwellEnable->setChecked(dwell);
    DwellSelect->setValue(dwellMs / 1000);
    DelayEnable->setChecked(delay);
    DelaySelect->setValue(delayMs / 1000);
    DelayNoBearingEnable->setChecked(noBearing);
    NoBearingDelaySelect->setValue(noBearingMs / 1000);
    UpdateEnables();
}

void TScanDialog::UpdateEnables() {
    const channels::ScanDialogEnables e = channels::ScanDialogControls(
        DwellEnable->isChecked(), DelayEnable->isChecked(), DelayNoBearingEnable->isChecked());
    DwellSelect->setEnabled(e.dwellSelect);
    DelayEnable->setEnabled(e.delayEnable);
    DelaySelect->setEnabled(e.delaySelect);
    DelayNoBearingEnable->setEnabled(e.noBearingEnable);
    NoBearingDelaySelect->setEnabled(e.noBearingSelect);
}

} // namespace azimark
