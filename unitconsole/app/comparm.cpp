#include "comparm.h"

#include "controls/floatintedit.h"
#include "dfproto/frame.h"
#include "platform/inifile.h"
#include "platform/portmap.h"
#include "platform/windowtitle.h"
#include "transport/zcomm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace unitconsole {

namespace {

// The settings are stored as the dialog closes; a failure is said on standard error (the
// connection goes on with the settings chosen).
void SaveOrSay(const platform::IniFile& ini) {
    if (!ini.save())
        std::fprintf(stderr, "Quorin: cannot write %s: %s\n", ini.path().c_str(),
                     std::strerror(errno));
}

QComboBox* combo(const char* name, const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}
// Wide enough for the most digits the box takes, in the font in use.
void fitDigits(controls::TIntEdit* box, int digits) {
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(digits, '0')) + 2 * frame +
                         8);
}
QStringList addressItems() {
    QStringList items;
    for (int a = 1; a <= kAddressEntries; ++a)
        items << QString::fromStdString(dfproto::AddressLabel(static_cast<std::uint8_t>(a)));
    return items;
}
} // namespace

TComParm::TComParm(std::string settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("ComParm"));
    setWindowTitle(QStringLiteral("Communication Parameters"));
    PCPort = combo("PCPort", {}, this);
    DFPort = combo("DFPort", {"J1", "J2", "J4"}, this);
    DFAddress = combo("DFAddress", addressItems(), this);
    RXAddress = combo("RXAddress", addressItems(), this);
    BaudRate = combo("BaudRate", {"1200", "2400", "4800", "9600"}, this);
    DataBits = combo("DataBits", {"7", "8"}, this);
    Parity = combo("Parity", {"None", "Odd", "Even"}, this);
    StopBits = combo("StopBits", {"1", "2"}, this);
    ProtocolGroup = new TRadioGroup("Protocol", "Protocol", {"ASCII", "CIV"}, this);
    Connection = new TRadioGroup("Connection", "Connection", {"Serial (COM)", "TCP/IP"}, this);
    PortParms = new QGroupBox(this);
    PortParms->setObjectName(QStringLiteral("PortParms"));
    auto* ipRow = new QHBoxLayout(PortParms);
    ipRow->addWidget(new QLabel(QStringLiteral("Address"), PortParms));
    for (int i = 0; i < 4; ++i) {
        Addr[i] = new controls::TIntEdit(PortParms);
        Addr[i]->setObjectName(QStringLiteral("Addr%1").arg(i + 1));
        Addr[i]->SetMinValue(0);
        Addr[i]->SetMaxValue(255);
        fitDigits(Addr[i], 3);
        ipRow->addWidget(Addr[i]);
        if (i < 3)
            ipRow->addWidget(new QLabel(QStringLiteral("."), PortParms));
    }
    ipRow->addWidget(new QLabel(QStringLiteral("Port"), PortParms));
    IPPort = new controls::TIntEdit(PortParms);
    IPPort->setObjectName(QStringLiteral("IPPort"));
    IPPort->SetMinValue(0);
    // Every TCP port can be entered (a server may listen above 32767).
    IPPort->SetMaxValue(65535);
    fitDigits(IPPort, 5);
    ipRow->addWidget(IPPort);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto* form = new QFormLayout;
    auto* pcLabel = new QLabel(QStringLiteral("PC Serial Port"), this);
    auto* dfLabel = new QLabel(QStringLiteral("DF Serial Port"), this);
    form->addRow(pcLabel, PCPort);
    form->addRow(dfLabel, DFPort);
    form->addRow(QStringLiteral("DF Address"), DFAddress);
    form->addRow(QStringLiteral("RX Address"), RXAddress);
    labels_[0] = new QLabel(QStringLiteral("Baud Rate"), this);
    labels_[1] = new QLabel(QStringLiteral("Data Bits"), this);
    labels_[2] = new QLabel(QStringLiteral("Parity"), this);
    labels_[3] = new QLabel(QStringLiteral("Stop Bits"), this);
    form->addRow(labels_[0], BaudRate);
    form->addRow(labels_[1], DataBits);
    form->addRow(labels_[2], Parity);
    form->addRow(labels_[3], StopBits);
    serialWidgets_ = {pcLabel, PCPort, dfLabel, DFPort};
    auto* groups = new QHBoxLayout;
    groups->addWidget(ProtocolGroup);
    groups->addWidget(Connection);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(groups);
    top->addWidget(PortParms);
    top->addWidget(Button1, 0, Qt::AlignRight);
    top->addStrut(platform::titleWidth(*this));

    {
        const QSignalBlocker quiet(Connection);
        Connection->SetItemIndex(0);
    }
    PortParms->hide();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(DFPort, &QComboBox::currentIndexChanged, this, [this] { DFPortChange(); });
    connect(Connection, &TRadioGroup::Click, this, [this] { ConnectionClick(); });
    connect(DFAddress, &QComboBox::currentIndexChanged, this, [this] { DFAddressChange(); });
    connect(RXAddress, &QComboBox::currentIndexChanged, this, [this] { RXAddressChange(); });
    FormCreate();
}

void TComParm::FormCreate() {
    // The machine's serial ports in the port map's order (its own names
    // first, each shown with the device it opens, then the serial devices
    // present), so a stored position names the same port as long as the
    // ports stay the same, and the first position is the map's first port.
    ports_.clear();
    PCPort->clear();
    for (const auto& p : platform::enumerateSerialPorts())
        if (!p.name.empty()) {
            ports_.push_back(p.name);
            PCPort->addItem(QString::fromStdString(platform::portLabel(p)));
        }
}

void TComParm::LoadSettings(transport::TZComm* comm) {
    const platform::IniFile ini(settingsPath_);
    const QuorinSettings s = QuorinSettings::Load(ini);
    {
        const QSignalBlocker q1(Connection), q2(DFAddress), q3(RXAddress), q4(DFPort);
        Connection->SetItemIndex(s.connection);
        ProtocolGroup->SetItemIndex(s.protocol);
        DFAddress->setCurrentIndex(s.dfIndex);
        RXAddress->setCurrentIndex(s.rxIndex);
        const int ports = PCPort->count();
        PCPort->setCurrentIndex(s.pcCom >= 0 && s.pcCom < ports ? s.pcCom : ports - 1);
        DFPort->setCurrentIndex(s.dfCom);
        for (int i = 0; i < 4; ++i)
            Addr[i]->setText(QString::fromStdString(s.addr[static_cast<std::size_t>(i)]));
        IPPort->setText(QString::fromStdString(s.port));
    }
    comm_ = comm;
    resetLine();
    if (s.connection == 1) {
        for (auto* w : serialWidgets_)
            w->hide();
        for (int i = 0; i < 4; ++i)
            labels_[i]->hide();
        BaudRate->hide();
        DataBits->hide();
        Parity->hide();
        StopBits->hide();
        PortParms->show();
    } else {
        PortParms->hide();
        DFPortChange();
    }
}

void TComParm::resetLine() {
    BaudRate->setCurrentIndex(1);
    DataBits->setCurrentIndex(1);
    Parity->setCurrentIndex(0);
    StopBits->setCurrentIndex(0);
}

void TComParm::DFPortChange() {
    const ConnectorRules r = RulesFor(DFPort->currentIndex());
    const bool shown[4] = {r.baudShown, r.dataBitsShown, r.parityShown, r.stopBitsShown};
    QComboBox* boxes[4] = {BaudRate, DataBits, Parity, StopBits};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->setVisible(shown[i]);
        labels_[i]->setVisible(shown[i]);
    }
    if (r.resetLine)
        resetLine();
    if (r.forcedProtocol) {
        ProtocolGroup->SetItemIndex(*r.forcedProtocol);
        ProtocolGroup->setEnabled(false);
    } else {
        ProtocolGroup->setEnabled(true);
    }
}

void TComParm::ConnectionClick() {
    const bool tcp = Connection->ItemIndex() == 1;
    if (tcp) {
        for (auto* w : serialWidgets_)
            w->hide();
        for (int i = 0; i < 4; ++i)
            labels_[i]->hide();
        BaudRate->hide();
        DataBits->hide();
        Parity->hide();
        StopBits->hide();
        resetLine();
        ProtocolGroup->setEnabled(true);
        PortParms->show();
    } else {
        PortParms->hide();
        for (auto* w : serialWidgets_)
            w->show();
        DFPortChange();
    }
    platform::IniFile ini(settingsPath_);
    QuorinSettings s;
    s.connection = tcp ? 1 : 0;
    s.SaveConnection(ini);
    SaveOrSay(ini);
}

void TComParm::DFAddressChange() {
    if (DFAddress->currentIndex() == RXAddress->currentIndex())
        DFAddress->setCurrentIndex(
            AvoidCollision(DFAddress->currentIndex(), RXAddress->currentIndex()));
}

void TComParm::RXAddressChange() {
    if (RXAddress->currentIndex() == DFAddress->currentIndex())
        RXAddress->setCurrentIndex(
            AvoidCollision(RXAddress->currentIndex(), DFAddress->currentIndex()));
}

void TComParm::ApplyLineSettings() {
    if (!comm_)
        return;
    const int pos = PCPort->currentIndex();
    comm_->Port = pos >= 0 && pos < static_cast<int>(ports_.size())
                      ? ports_[static_cast<std::size_t>(pos)]
                      : std::string();
    comm_->BaudRate = BaudForPosition(BaudRate->currentIndex());
    comm_->StopBits = StopBits->currentIndex() == 1 ? transport::stop2 : transport::stop1;
    comm_->DataBits = DataBits->currentIndex() == 1 ? transport::databits8 : transport::databits7;
    static constexpr transport::TParity parities[] = {transport::no_parity, transport::odd_parity,
                                                      transport::even_parity};
    comm_->Parity = parities[std::clamp(Parity->currentIndex(), 0, 2)];
}

QuorinSettings TComParm::current() const {
    QuorinSettings s;
    s.connection = Connection->ItemIndex() == 1 ? 1 : 0;
    s.protocol = ProtocolGroup->ItemIndex() == 0 ? 0 : 1;
    s.dfIndex = DFAddress->currentIndex();
    s.rxIndex = RXAddress->currentIndex();
    s.pcCom = PCPort->currentIndex() < 0 ? 0 : PCPort->currentIndex();
    s.dfCom = DFPort->currentIndex();
    s.baud = BaudRate->currentIndex();
    s.dataBits = DataBits->currentIndex();
    s.parity = Parity->currentIndex();
    s.stopBits = StopBits->currentIndex();
    for (int i = 0; i < 4; ++i)
        s.addr[static_cast<std::size_t>(i)] = QString::number(Addr[i]->Value()).toStdString();
    s.port = QString::number(IPPort->Value()).toStdString();
    return s;
}

void TComParm::FormClose() {
    ApplyLineSettings();
    platform::IniFile ini(settingsPath_);
    current().Save(ini);
    SaveOrSay(ini);
}

void TComParm::done(int result) {
    FormClose();
    QDialog::done(result);
}

std::string TComParm::IPAddressText() const {
    return current().IPAddressText();
}
std::string TComParm::IPPortText() const {
    return current().port;
}
Protocol TComParm::ChosenProtocol() const {
    return ProtocolGroup->ItemIndex() == 0 ? Protocol::ASCII : Protocol::CIV;
}
LinkKind TComParm::ChosenLink() const {
    return Connection->ItemIndex() == 1 ? LinkKind::Tcp : LinkKind::Serial;
}
int TComParm::DFAddressValue() const {
    return DFAddress->currentIndex() + 1;
}
int TComParm::RXAddressValue() const {
    return RXAddress->currentIndex() + 1;
}
int TComParm::Connector() const {
    return DFPort->currentIndex();
}
void TComParm::SetDFAddressValue(int address) {
    const QSignalBlocker quiet(DFAddress);
    DFAddress->setCurrentIndex(address - 1);
}
void TComParm::SetBaudPosition(int pos) {
    BaudRate->setCurrentIndex(pos);
}
void TComParm::SetDataBitsPosition(int pos) {
    DataBits->setCurrentIndex(pos);
}
void TComParm::SetParityPosition(int pos) {
    Parity->setCurrentIndex(pos);
}
void TComParm::SetStopBitsPosition(int pos) {
    StopBits->setCurrentIndex(pos);
}

} // namespace unitconsole
