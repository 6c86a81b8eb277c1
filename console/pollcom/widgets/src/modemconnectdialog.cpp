#include "pollcom/modemconnectdialog.h"

#include "platform/cp1252.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pollcom {

TModemConnectDialog::TModemConnectDialog(TModemConnect& core, QWidget* parent)
    : QDialog(parent), core_(core) {
    setObjectName("ModemConnect");
    // No window buttons: the dialog ends through its own buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setAlignment(Qt::AlignCenter);
    QFont bold = Status->font();
    bold.setBold(true);
    Status->setFont(bold);
    layout->addWidget(Status);
    auto* buttons = new QHBoxLayout;
    ConnectBtn = new QPushButton("Connect", this);
    ConnectBtn->setObjectName("ConnectBtn");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addStretch();
    buttons->addWidget(ConnectBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ConnectBtn, &QPushButton::clicked, this, &TModemConnectDialog::ConnectBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TModemConnectDialog::CancelBtnClick);
    resize(320, 110);

    core_.OnRepaint = [this] {
        Refresh();
        repaint();
    };
    core_.OnClose = [this](bool ok) { done(ok ? QDialog::Accepted : QDialog::Rejected); };
    Refresh();
}

TModemConnectDialog::~TModemConnectDialog() {
    core_.OnRepaint = nullptr;
    core_.OnClose = nullptr;
}

void TModemConnectDialog::Refresh() {
    setWindowTitle(platform::fromCp1252(core_.Caption));
    Status->setText(platform::fromCp1252(core_.Status));
    ConnectBtn->setText(core_.ConnectIsOk ? "OK" : "Connect");
    ConnectBtn->setEnabled(core_.ConnectEnabled);
    CancelBtn->setEnabled(core_.CancelEnabled);
    CancelBtn->setVisible(core_.CancelVisible); // hidden: "OK" stands alone in the middle
}

void TModemConnectDialog::ConnectBtnClick() {
    core_.ConnectBtnClick();
    Refresh();
}

void TModemConnectDialog::CancelBtnClick() {
    core_.CancelBtnClick();
}

void TModemConnectDialog::reject() {}

void ShowModemConnectDialog(TModemConnect& core, QWidget* parent) {
    TModemConnectDialog dialog(core, parent);
    dialog.exec();
}

} // namespace pollcom
