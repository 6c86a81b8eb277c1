#include "modemform.h"

#include "platform/cp1252.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace modemsetup {

namespace {
QPlainTextEdit* Memo(QWidget* parent, const char* name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QGroupBox* BoldGroup(const char* caption, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    return g;
}
} // namespace

TSerFrame::TSerFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("SerFrame1");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* upper = new QWidget(this);
    upper->setObjectName("Panel1");
    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->setObjectName("Panel2");
    auto* sentBox = BoldGroup("Sent", lower);
    auto* sentLayout = new QVBoxLayout(sentBox);
    Sent = Memo(sentBox, "Sent");
    QFont plain = Sent->font();
    plain.setBold(false);
    Sent->setFont(plain);
    sentLayout->addWidget(Sent);
    auto* recvBox = BoldGroup("Received", lower);
    auto* recvLayout = new QVBoxLayout(recvBox);
    Received = Memo(recvBox, "Received");
    Received->setFont(plain);
    recvLayout->addWidget(Received);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
}

void TSerFrame::PutOnTop(QPlainTextEdit* memo, const QString& text) {
    const QString old = memo->toPlainText();
    memo->setPlainText(old.isEmpty() ? text : text + "\n" + old);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle("MT5600 DSVD Modem Setup v1.1");
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    ComPort = button("ComPort", "Setup COM Port");
    Button1 = button("Button1", "Setup Originating Modem (PC-DF)");
    Button2 = button("Button2", "Setup Answering Modem (PC-DF)");
    Button4 = button("Button4", "Setup Originating Modem (PC-PC)");
    Button5 = button("Button5", "Setup Answering Modem (PC-PC)");
    auto* row1 = new QHBoxLayout;
    row1->addWidget(ComPort);
    row1->addWidget(Button1);
    row1->addWidget(Button2);
    auto* row2 = new QHBoxLayout;
    row2->addStretch();
    row2->addWidget(Button4);
    row2->addWidget(Button5);
    layout->addLayout(row1);
    layout->addLayout(row2);

    CmdList = new QComboBox(this);
    CmdList->setObjectName("CmdList");
    CmdList->setEditable(true);
    CmdList->setInsertPolicy(QComboBox::NoInsert);
    CmdList->lineEdit()->setMaxLength(static_cast<int>(kMaxCommandLength));
    Button3 = button("Button3", "Send");
    Button3->setDefault(true);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(CmdList, 1);
    row3->addWidget(Button3);
    layout->addLayout(row3);

    SerFrame1 = new TSerFrame(this);
    layout->addWidget(SerFrame1, 1);

    connect(ComPort, &QPushButton::clicked, this, &TForm1::ComPortClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(CmdList->lineEdit(), &QLineEdit::returnPressed, this, &TForm1::Button3Click);

    setup_.OnSent = [this](const std::string& text) {
        TSerFrame::PutOnTop(SerFrame1->Sent, platform::fromCp1252(text));
    };
    setup_.OnReceived = [this](const std::string& line) {
        // The line keeps its own line end; the list shows it without.
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        TSerFrame::PutOnTop(SerFrame1->Received, platform::fromCp1252(shown));
    };
    setup_.OnStatus = [this](const std::string& status) {
        SerFrame1->StatusBar1->showMessage(QString::fromStdString(status));
    };

    comParm_ = new TComParm(this);
    if (auto* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
    setup_.OnSent = nullptr;
    setup_.OnReceived = nullptr;
    setup_.OnStatus = nullptr;
}

void TForm1::ShowConnectionDialog() {
    comParm_->Prepare(&setup_.ZComm1);
    comParm_->exec();
    if (closing_)
        return; // the window closed while the dialog was up
    setup_.OpenConnection();
}

void TForm1::FormCreate() {
    ShowConnectionDialog();
}

void TForm1::ComPortClick() {
    if (setup_.Connected())
        setup_.CloseConnection();
    ShowConnectionDialog();
}

void TForm1::Button1Click() {
    setup_.SendSetup(setup_.OrigCmd);
}

void TForm1::Button2Click() {
    setup_.SendSetup(setup_.AnsCmd);
}

void TForm1::Button4Click() {
    setup_.SendSetup(setup_.OrigCmdPCPC);
}

void TForm1::Button5Click() {
    setup_.SendSetup(setup_.AnsCmdPCPC);
}

void TForm1::Button3Click() {
    if (!setup_.Connected()) {
        setup_.SendText({}); // shows "No connection"
        return;
    }
    const QString text = CmdList->currentText();
    CmdList->addItem(text);
    setup_.SendText(platform::toCp1252(text));
}

void TForm1::closeEvent(QCloseEvent* event) {
    closing_ = true;
    setup_.CloseConnection();
    event->accept();
}

} // namespace modemsetup
