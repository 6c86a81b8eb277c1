#include "mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace server {

namespace {

QString hex2(int v) {
    return QString("%1").arg(v, 2, 16, QChar('0')).toUpper();
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), core_(this), tray_(this) {
    setObjectName("Form1");
    setWindowTitle("Azimark Server");

    Port_ = new QComboBox(this);
    Port_->setObjectName("Port");
    for (int i = 1; i <= 8; ++i)
        Port_->addItem(QString("COM%1").arg(i));

    DFAddr_ = new QComboBox(this);
    DFAddr_->setObjectName("DFAddr");
    DFAddr_->setToolTip("Select DF Address");
    RXAddr_ = new QComboBox(this);
    RXAddr_->setObjectName("RXAddr");
    RXAddr_->setToolTip("Select Receiver Address");
    RXAddr_->addItem("Disable");
    RXAddr_->addItem("AR 5000");
    for (int a = 1; a <= 0x7F; ++a) {
        DFAddr_->addItem(hex2(a));
        RXAddr_->addItem(hex2(a));
    }

    iPort_ = new QLineEdit(this);
    iPort_->setObjectName("iPort");
    iPort_->setInputMask("99999");
    iPort_->setToolTip("Enter IP port to monitor");
    MaxConnections_ = new QLineEdit(this);
    MaxConnections_->setObjectName("MaxConnections");
    MaxConnections_->setInputMask("99999");
    MaxConnections_->setToolTip("Enter maximum number of connections");

    LocalIP_ = new QLabel(this);
    LocalIP_->setObjectName("LocalIP");
    LocalIP_->setMinimumWidth(110);
    LocalIP_->setFrameShape(QFrame::Panel);
    LocalIP_->setFrameShadow(QFrame::Sunken);

    Run_ = new QPushButton("Run", this);
    Run_->setObjectName("Run");
    Run_->setToolTip("Press to start Server and open COM Port");
    Run_->setDefault(true);
    Stop_ = new QPushButton("Configure", this);
    Stop_->setObjectName("Stop");
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (Stop_->isEnabled())
            StopClick();
    });
    Quit_ = new QPushButton("Quit", this);
    Quit_->setObjectName("Quit");
    Quit_->setToolTip("Exit the program");

    Connections_ = new QTableWidget(kInitialTableRows, 3, this);
    Connections_->setObjectName("Connections");
    Connections_->horizontalHeader()->hide();
    Connections_->verticalHeader()->hide();
    Connections_->verticalHeader()->setDefaultSectionSize(18);
    Connections_->setColumnWidth(0, 40);
    Connections_->setColumnWidth(1, 52);
    Connections_->setColumnWidth(2, 100);
    Connections_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Connections_->setSelectionMode(QAbstractItemView::NoSelection);
    Connections_->setFixedWidth(40 + 52 + 100 + 22);

    auto* version = new QLabel("v" + QCoreApplication::applicationVersion(), this);
    version->setObjectName("Version");

    auto* grid = new QGridLayout;
    grid->addWidget(caption("Serial Port", this), 0, 0);
    grid->addWidget(Port_, 1, 0);
    grid->addWidget(caption("DF Address", this), 0, 1);
    grid->addWidget(DFAddr_, 1, 1);
    grid->addWidget(caption("RX Address", this), 0, 2);
    grid->addWidget(RXAddr_, 1, 2);
    grid->addWidget(caption("Internet Port", this), 2, 0);
    grid->addWidget(iPort_, 3, 0);
    grid->addWidget(caption("Maximum\nConnections", this), 2, 1);
    grid->addWidget(MaxConnections_, 3, 1);
    grid->addWidget(caption("Local IP Addr", this), 2, 2);
    grid->addWidget(LocalIP_, 3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Run_);
    buttons->addWidget(Stop_);
    buttons->addWidget(Quit_);
    buttons->addStretch();
    buttons->addWidget(version);

    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addStretch();
    left->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addWidget(Connections_);

    connect(Run_, &QPushButton::clicked, this, [this] { RunClick(); });
    connect(Stop_, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(Quit_, &QPushButton::clicked, this, [this] { QuitClick(); });
    connect(Port_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_)
            core_.Fields().comPort = std::to_string(i);
    });
    connect(DFAddr_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_)
            core_.Fields().dfAddr = std::to_string(i);
    });
    connect(RXAddr_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_)
            RXAddrChange(i);
    });
    connect(iPort_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!filling_)
            core_.Fields().ipPort = t.trimmed().toStdString();
    });
    connect(MaxConnections_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!filling_)
            core_.Fields().maxConnections = t.trimmed().toStdString();
    });

    tray_.setObjectName("TrayIcon");
    tray_.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    tray_.setToolTip("Azimark Server");
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName("TrayMenu");
    QAction* restore = trayMenu_->addAction("Restore");
    restore->setObjectName("TrayRestore");
    trayMenu_->setDefaultAction(restore);
    trayMenu_->addSeparator();
    QAction* quit = trayMenu_->addAction("Quit");
    quit->setObjectName("TrayQuit");
    connect(restore, &QAction::triggered, this, [this] { RestoreClick(); });
    connect(quit, &QAction::triggered, this, [this] { QuitClick(); });
    tray_.setContextMenu(trayMenu_);
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { TrayIconActivated(r); });

    core_.OnViewChanged = [this] { ShowCoreState(); };
    FormCreate();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
    core_.OnViewChanged = nullptr;
}

void TForm1::FormCreate() {
    Stop_->setEnabled(false);
    Run_->setEnabled(true);
    core_.FormCreate();
    ShowFields();
    ShowCoreState();
}

void TForm1::ShowFields() {
    filling_ = true;
    const ServerSettings& f = core_.Fields();
    Port_->setCurrentIndex(f.comPortIndex());
    iPort_->setText(QString::fromStdString(f.ipPort));
    MaxConnections_->setText(QString::fromStdString(f.maxConnections));
    RXAddr_->setCurrentIndex(std::min(f.receiverIndex(), RXAddr_->count() - 1));
    DFAddr_->setCurrentIndex(f.dfAddressIndex());
    filling_ = false;
}

void TForm1::ShowCoreState() {
    // Serving, or waiting to try again: "Configure" stops either.
    const bool serving = core_.ConfigureEnabled();
    Run_->setEnabled(!serving);
    Stop_->setEnabled(serving);
    for (QWidget* w : {static_cast<QWidget*>(Port_), static_cast<QWidget*>(iPort_),
                       static_cast<QWidget*>(DFAddr_), static_cast<QWidget*>(RXAddr_),
                       static_cast<QWidget*>(MaxConnections_)})
        w->setEnabled(!serving);
    LocalIP_->setText(QString::fromStdString(core_.LocalIP()));
    std::vector<ConnectionRow> rows = core_.Rows();
    // Refused clients are counted on a row of their own below the slots.
    if (const ConnectionRow refused = core_.RefusedRow(); !refused.status.empty())
        rows.push_back(refused);
    if (Connections_->rowCount() < static_cast<int>(rows.size()))
        Connections_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const QString cells[3] = {QString::fromStdString(rows[r].number),
                                  QString::fromStdString(rows[r].status),
                                  QString::fromStdString(rows[r].address)};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = Connections_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                Connections_->setItem(r, c, item);
            }
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
}

void TForm1::FormActivate() {
    core_.FormActivate();
}

void TForm1::FormShow() {
    tray_.hide();
}

void TForm1::FormClose() {
    if (TrayAvailable()) {
        tray_.show();
        hide();
        return;
    }
    // Nothing could show a hidden window again: keep it in the task list.
    showMinimized();
}

void TForm1::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // Many tray hosts report a single click (Trigger) and never a double click. The context
    // request opens the icon's menu by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        RestoreClick();
}

void TForm1::RestoreClick() {
    showNormal();
    raise();
    activateWindow();
}

void TForm1::RunClick() {
    core_.RunClick();
}

void TForm1::StopClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core_.StopClick();
    QApplication::restoreOverrideCursor();
}

void TForm1::QuitClick() {
    core_.QuitClick();
    tray_.hide();
    quitting_ = true;
    close();
    QCoreApplication::quit();
}

void TForm1::RXAddrChange(int index) {
    core_.RXAddrChange(index);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (quitting_) {
        e->accept();
        return;
    }
    // Closing the window leaves the server running (FormClose says where the window goes).
    e->ignore();
    FormClose();
}

void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
    // Platforms without window activation (offscreen) still get the first activation.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(e);
}

} // namespace server
