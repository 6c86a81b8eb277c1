#include "comparm.h"

#include "platform/portmap.h"
#include "platform/windowtitle.h"
#include "transport/zcomm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace modemsetup {

TComParm::TComParm(QWidget* parent) : QDialog(parent) {
    setObjectName("ComParm");
    setWindowTitle("Communication Parameters");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto combo = [this](const char* name, QStringList items) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        return c;
    };
    PCPort = combo("PCPort", {});
    BaudRate = combo("BaudRate", {"1200", "2400", "4800", "9600", "19200", "38400"});
    StopBits = combo("StopBits", {"1", "2"});
    DataBits = combo("DataBits", {"7", "8"});
    Parity = combo("Parity", {"None", "Odd", "Even"});
    form->addRow("PC Serial Port", PCPort);
    form->addRow("Baud Rate", BaudRate);
    form->addRow("Stop Bits", StopBits);
    form->addRow("Data Bits", DataBits);
    form->addRow("Parity", Parity);
    layout->addLayout(form);
    OkButton = new QPushButton("Ok", this);
    OkButton->setObjectName("Ok");
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OkButton, 0, Qt::AlignHCenter);
    layout->addStrut(platform::titleWidth(*this));
    // Fixed at the size of its contents, which the port list decides when it is filled.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    PCPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void TComParm::Prepare(transport::TZComm* comm) {
    comm_ = comm;
    if (comm_) {
        comm_->Port = "Com1";
        comm_->BaudRate = 2400;
        comm_->DataBits = transport::databits8;
        comm_->Parity = transport::no_parity;
        comm_->StopBits = transport::stop1;
    }
    BaudRate->setCurrentText("2400");
    DataBits->setCurrentText("8");
    Parity->setCurrentText("None");
    StopBits->setCurrentText("1");
    // The port map's names first, each shown with the device it opens, then
    // the serial devices present; the first is the map's first port.
    if (PCPort->count() == 0)
        for (const auto& p : platform::enumerateSerialPorts())
            PCPort->addItem(QString::fromStdString(platform::portLabel(p)),
                            QString::fromStdString(p.name));
    PCPort->setCurrentIndex(PCPort->count() > 0 ? 0 : -1);
}

void TComParm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TComParm::FormClose() {
    if (!comm_)
        return;
    if (PCPort->currentIndex() >= 0) {
        const QVariant name = PCPort->currentData();
        comm_->Port = (name.isValid() ? name.toString() : PCPort->currentText()).toStdString();
    }
    comm_->BaudRate = BaudRate->currentText().toInt();
    comm_->StopBits = StopBits->currentText() == "2" ? transport::stop2 : transport::stop1;
    comm_->DataBits = DataBits->currentText() == "7" ? transport::databits7 : transport::databits8;
    const QString parity = Parity->currentText();
    comm_->Parity = parity == "Odd"    ? transport::odd_parity
                    : parity == "Even" ? transport::even_parity
                                       : transport::no_parity;
}

} // namespace modemsetup
