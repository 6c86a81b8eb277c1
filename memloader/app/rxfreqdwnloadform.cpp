#include "rxfreqdwnloadform.h"

#include "controls/floatintedit.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace memloader {

namespace {
QString JoinLines(const auto& lines) {
    QStringList out;
    for (const auto& l : lines)
        out << platform::fromCp1252(l);
    return out.join('\n');
}
} // namespace

TRXFreqDwnLoadForm::TRXFreqDwnLoadForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("RXFreqDwnLoadForm");
    setWindowTitle("R-8500 Frequency Download");

    // ---- actions and menus ---------------------------------------------------------------
    Connect = new QAction(this);
    Connect->setObjectName("Connect");
    connect(Connect, &QAction::triggered, this, &TRXFreqDwnLoadForm::ConnectExecute);
    FileNew1 = new QAction("&New", this);
    FileNew1->setObjectName("FileNew1");
    FileNew1->setShortcut(QKeySequence::New);
    connect(FileNew1, &QAction::triggered, this, &TRXFreqDwnLoadForm::FileNew1Execute);
    FileSave1 = new QAction("&Save", this);
    FileSave1->setObjectName("FileSave1");
    FileSave1->setShortcut(QKeySequence::Save);
    connect(FileSave1, &QAction::triggered, this, &TRXFreqDwnLoadForm::FileSave1Execute);
    FileSaveAs1 = new QAction("Save &As...", this);
    FileSaveAs1->setObjectName("FileSaveAs1");
    connect(FileSaveAs1, &QAction::triggered, this, &TRXFreqDwnLoadForm::FileSaveAs1Execute);
    FileExit1 = new QAction("E&xit", this);
    FileExit1->setObjectName("FileExit1");
    connect(FileExit1, &QAction::triggered, this, &TRXFreqDwnLoadForm::FileExit1Execute);
    EditCut1 = new QAction("Cu&t", this);
    EditCut1->setObjectName("EditCut1");
    EditCut1->setShortcut(QKeySequence::Cut);
    connect(EditCut1, &QAction::triggered, this, &TRXFreqDwnLoadForm::EditCut1Execute);
    EditCopy1 = new QAction("&Copy", this);
    EditCopy1->setObjectName("EditCopy1");
    EditCopy1->setShortcut(QKeySequence::Copy);
    connect(EditCopy1, &QAction::triggered, this, &TRXFreqDwnLoadForm::EditCopy1Execute);
    HelpAbout1 = new QAction("&About...", this);
    HelpAbout1->setObjectName("HelpAbout1");
    connect(HelpAbout1, &QAction::triggered, this, &TRXFreqDwnLoadForm::HelpAbout1Execute);

    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    file->addAction(FileNew1);
    file->addAction(FileSave1);
    file->addAction(FileSaveAs1);
    file->addSeparator();
    file->addAction(FileExit1);

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->setObjectName("Edit1");
    edit->addAction(EditCut1);
    edit->addAction(EditCopy1);

    comPortMenu_ = menuBar()->addMenu("Com Port");
    comPortMenu_->setObjectName("ComPortMenu");
    ComPortGroup = new QActionGroup(this);
    ComPortGroup->setExclusive(true);
    const platform::PortMap ports = platform::PortMap::load();
    for (int n = 1; n <= kPortCount; ++n) {
        const std::string name = "COM" + std::to_string(n);
        QAction* item = comPortMenu_->addAction(
            QString::fromStdString(platform::portLabel({name, ports.resolve(name)})));
        item->setObjectName(QString("COM%1").arg(n));
        item->setCheckable(true);
        item->setChecked(n == loader_.PortNumber());
        ComPortGroup->addAction(item);
    }
    connect(ComPortGroup, &QActionGroup::triggered, this, &TRXFreqDwnLoadForm::ComPortClick);

    QMenu* help = menuBar()->addMenu("&Help");
    QAction* contents = help->addAction("&Contents");
    contents->setEnabled(false);
    help->addAction(HelpAbout1);

    QToolBar* tools = addToolBar("Tools");
    tools->setObjectName("ToolBar1");
    tools->addAction(Connect);

    // ---- controls -------------------------------------------------------------------------
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);

    CIVAddr = new QComboBox(central);
    CIVAddr->setObjectName("CIVAddr");
    for (int a = 1; a <= kMaxRxAddress; ++a)
        CIVAddr->addItem(QString("%1 (%2)").arg(a).arg(a, 2, 16, QChar('0')).toUpper());
    CIVAddr->setCurrentIndex(kDefaultRxAddress - 1);
    connect(CIVAddr, &QComboBox::currentIndexChanged, this, &TRXFreqDwnLoadForm::CIVAddrChange);

    BankNumber = new QComboBox(central);
    BankNumber->setObjectName("BankNumber");
    for (int b = 0; b <= kMaxBank; ++b)
        BankNumber->addItem(QString::number(b));
    BankNumber->setCurrentIndex(kDefaultBank);
    connect(BankNumber, &QComboBox::currentIndexChanged, this,
            &TRXFreqDwnLoadForm::BankNumberChange);

    GetFreq = new QPushButton("Get Frequencies", central);
    GetFreq->setObjectName("GetFreq");
    connect(GetFreq, &QPushButton::clicked, this, &TRXFreqDwnLoadForm::GetFreqClick);
    Button1 = new QPushButton("Abort", central);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, &TRXFreqDwnLoadForm::Button1Click);

    ChanNum = new controls::TIntEdit(central);
    ChanNum->setObjectName("ChanNum");
    ChanNum->setReadOnly(true);
    ChanNum->SetValue(0);
    Freq = new QLineEdit(central);
    Freq->setObjectName("Freq");
    Freq->setReadOnly(true);
    BankName = new QLabel(central);
    BankName->setObjectName("BankName");

    grid->addWidget(new QLabel(" RX Address ", central), 0, 0);
    grid->addWidget(CIVAddr, 1, 0);
    grid->addWidget(new QLabel(" Bank ", central), 0, 1);
    grid->addWidget(BankNumber, 1, 1);
    grid->addWidget(new QLabel("Bank Name", central), 0, 2);
    grid->addWidget(BankName, 1, 2);
    grid->addWidget(GetFreq, 2, 0);
    grid->addWidget(Button1, 2, 1);
    grid->addWidget(new QLabel("Channel", central), 3, 0);
    grid->addWidget(ChanNum, 4, 0);
    grid->addWidget(new QLabel("Frequency", central), 3, 1);
    grid->addWidget(Freq, 4, 1);

    auto* received = new QGroupBox("Received", central);
    auto* rl = new QVBoxLayout(received);
    RcvMemo = new QPlainTextEdit(received);
    RcvMemo->setObjectName("RcvMemo");
    RcvMemo->setReadOnly(true);
    rl->addWidget(RcvMemo);
    auto* sent = new QGroupBox("Sent", central);
    auto* sl = new QVBoxLayout(sent);
    SentMemo = new QPlainTextEdit(sent);
    SentMemo->setObjectName("SentMemo");
    SentMemo->setReadOnly(true);
    sl->addWidget(SentMemo);
    grid->addWidget(received, 5, 0, 1, 2);
    grid->addWidget(sent, 5, 2);
    setCentralWidget(central);
    resize(620, 460);

    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && !qobject_cast<QMenuBar*>(now))
            lastFocus_ = now;
    });

    loader_.OnChanged = [this] { Refresh(); };
    Refresh();
    // On creation the window connects once, as the connect action does.
    loader_.ConnectExecute();
    ChanNum->SetValue(0);
    Refresh();
}

TRXFreqDwnLoadForm::~TRXFreqDwnLoadForm() {
    // The children go after this part of the window: their focus changes must not reach it.
    disconnect(focusWatch_);
    loader_.OnChanged = nullptr;
}

void TRXFreqDwnLoadForm::Refresh() {
    const bool open = loader_.PortOpen();
    const bool busy = loader_.Busy();
    Connect->setIcon(
        style()->standardIcon(open ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    Connect->setText(open ? "Disconnect" : "Connect");
    Connect->setToolTip(open ? "Disconnect COM Port" : "Connect COM Port");
    Connect->setEnabled(!busy);
    FileNew1->setEnabled(!busy);
    EditCut1->setEnabled(!busy);
    EditCopy1->setEnabled(!busy);
    GetFreq->setEnabled(!busy);
    CIVAddr->setEnabled(!busy);
    BankNumber->setEnabled(!busy);
    comPortMenu_->setEnabled(!busy);
    FileSave1->setEnabled(loader_.CanSave());
    FileSaveAs1->setEnabled(loader_.CanSave());

    ChanNum->SetValue(loader_.ChanNum());
    Freq->setText(platform::fromCp1252(loader_.Freq()));
    BankName->setText(platform::fromCp1252(loader_.BankName()));
    const QString channels = JoinLines(loader_.Channels());
    if (RcvMemo->toPlainText() != channels)
        RcvMemo->setPlainText(channels);
    if (loader_.SentLines().size() != shownSent_ || loader_.SentLines().size() >= kMaxSentLines) {
        SentMemo->setPlainText(JoinLines(loader_.SentLines()));
        SentMemo->moveCursor(QTextCursor::End);
        shownSent_ = loader_.SentLines().size();
    }
}

void TRXFreqDwnLoadForm::ConnectExecute() {
    loader_.ConnectExecute();
    Refresh();
}

void TRXFreqDwnLoadForm::GetFreqClick() {
    loader_.GetFreq();
}

void TRXFreqDwnLoadForm::Button1Click() {
    loader_.Abort();
}

void TRXFreqDwnLoadForm::FileNew1Execute() {
    loader_.FileNew();
}

void TRXFreqDwnLoadForm::FileSave1Execute() {
    loader_.FileSave();
}

void TRXFreqDwnLoadForm::FileSaveAs1Execute() {
    loader_.FileSaveAs();
}

void TRXFreqDwnLoadForm::FileExit1Execute() {
    close();
}

QWidget* TRXFreqDwnLoadForm::EditTarget() const {
    QWidget* w = focusWidget();
    if (!w || qobject_cast<QMenuBar*>(w))
        w = lastFocus_;
    return w;
}

void TRXFreqDwnLoadForm::EditCut1Execute() {
    // Only a box the user may change gives its text away; the lists are read-only.
    QWidget* w = EditTarget();
    if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isReadOnly())
        line->cut();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w); memo && !memo->isReadOnly())
        memo->cut();
}

void TRXFreqDwnLoadForm::EditCopy1Execute() {
    QWidget* w = EditTarget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->copy();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        // With nothing selected a list is copied whole: the channels or the exchange go to
        // another program in one step.
        if (memo->textCursor().hasSelection())
            memo->copy();
        else if (!memo->document()->isEmpty())
            QApplication::clipboard()->setText(memo->toPlainText());
    }
}

void TRXFreqDwnLoadForm::HelpAbout1Execute() {
    platform::ask("About", "R8500 Frequency Download\nVersion 1.0", platform::Buttons::Ok,
                  platform::Icon::Information);
}

void TRXFreqDwnLoadForm::BankNumberChange() {
    loader_.SetBank(BankNumber->currentIndex());
}

void TRXFreqDwnLoadForm::CIVAddrChange() {
    loader_.SetRxAddress(CIVAddr->currentIndex() + 1);
}

void TRXFreqDwnLoadForm::ComPortClick(QAction* item) {
    const int n = ComPortGroup->actions().indexOf(item) + 1;
    loader_.SetPortNumber(n);
    Refresh();
}

} // namespace memloader
