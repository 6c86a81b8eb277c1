#include "quorinform.h"

#include "controls/floatintedit.h"
#include "platform/guide.h"
#include "platform/inifile.h"
#include "platform/portmap.h"
#include "platform/prompts.h"
#include "transport/zcomm.h"
#include "transport/zsocket.h"
#include "unitconsole/dfpanel.h"

#include <QComboBox>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace unitconsole {

QuorinForm::QuorinForm(QuorinOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("QuorinForm"));
    setWindowTitle(QStringLiteral("Quorin"));
    RunDialog = [](QDialog& d) { return d.exec(); };

    ZComm1 = new transport::TZComm(transport::TZCommRevision::v1_0_8, this);
    ZComm1->setObjectName(QStringLiteral("ZComm1"));
    ZSocket1 = new transport::TZSocket(this);
    ZSocket1->setObjectName(QStringLiteral("ZSocket1"));
    path_ = new TUnitCommandPath(this);
    path_->SetLink(LinkKind::Serial, ZComm1, ZSocket1);
    comParm_ = new TComParm(options_.settingsPath, this);

    ZComm1->OnDataAvailable = [this](transport::TZComm*) { path_->ZComm1DataAvailable(); };
    ZComm1->OnErrorOccurred = [this](transport::TZComm*, int error, const std::string& text) {
        serialError(error, text);
    };
    ZSocket1->OnDataAvailable = [this](transport::TZSocket*) { path_->ZSocket1DataAvailable(); };
    ZSocket1->OnError = [this](transport::TZSocket*, int error, const std::string& text,
                               transport::TSocket) { socketError(error, text); };
    ZSocket1->OnConnect = [this](transport::TZSocket*) {
        if (queriesOnConnect_) {
            queriesOnConnect_ = false;
            startQueriesSoon();
        }
    };
    ZSocket1->OnClose = [this](transport::TZSocket*) {
        // The server (or the network) ended the link: say so, and leave the
        // socket ready for "New Connection...".
        socketError(0, "The connection to the server was closed.");
    };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    Pages = new QTabWidget(central);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(buildDFPage(), QStringLiteral("Direction Finder"));
    Pages->addTab(buildRXPage(), QStringLiteral("Receiver"));
    layout->addWidget(Pages, 1);
    auto* lists = new QSplitter(Qt::Horizontal, central);
    // Each traffic list under its caption.
    auto captioned = [lists](const QString& caption) {
        auto* pane = new QWidget(lists);
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption, pane);
        auto* list = new QListWidget(pane);
        list->setObjectName(caption);
        label->setBuddy(list);
        column->addWidget(label);
        column->addWidget(list, 1);
        return list;
    };
    Sent = captioned(QStringLiteral("Sent"));
    Received = captioned(QStringLiteral("Received"));
    layout->addWidget(lists);
    setCentralWidget(central);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    statusBar()->addWidget(Status, 1);
    buildMenus();
    wireDFReplies();
    wireRXReplies();

    connect(path_, &TUnitCommandPath::sentAdded, this, [this](const QString& line, bool dropped) {
        if (dropped && Sent->count() > 0)
            delete Sent->takeItem(0);
        QString shown = line;
        shown.remove(QLatin1Char('\r'));
        Sent->addItem(shown);
        Sent->scrollToBottom();
    });
    connect(path_, &TUnitCommandPath::receivedAdded, this,
            [this](const QString& line, bool dropped) {
                if (dropped && Received->count() > 0)
                    delete Received->takeItem(0);
                QString shown = line;
                shown.remove(QLatin1Char('\r'));
                Received->addItem(shown);
                Received->scrollToBottom();
            });
    connect(path_, &TUnitCommandPath::noAnswer, this,
            [this](const QString& what) { Status->setText(what); });
    connect(path_, &TUnitCommandPath::answered, this, [this] { Status->clear(); });
    path_->OnFollowPortParameters = [this](int code) { FollowPortParameters(code); };

    // Ctrl+Shift+D anywhere in the window, the traffic lists included.
    auto* sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, &QuorinForm::OpenSendDFCmd);

    Timer1.setSingleShot(true);
    Timer1.setInterval(options_.startDelayMs);
    connect(&Timer1, &QTimer::timeout, this, &QuorinForm::Timer1Timer);
    Timer1.start();
    resize(760, 640);
}

QuorinForm::~QuorinForm() {
    path_->StopQueries();
    ZComm1->OnDataAvailable = nullptr;
    ZComm1->OnErrorOccurred = nullptr;
    ZSocket1->OnClose = nullptr;
    ZSocket1->OnConnect = nullptr;
    ZSocket1->OnError = nullptr;
    ZSocket1->OnDataAvailable = nullptr;
    ZComm1->CloseConnection();
    if (ZSocket1->State() != transport::zsIdle)
        ZSocket1->ZClose();
}

void QuorinForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    NewConnection = file->addAction(QStringLiteral("New Connection..."));
    NewConnection->setObjectName(QStringLiteral("NewConnection"));
    Exit = file->addAction(QStringLiteral("Exit"));
    Exit->setObjectName(QStringLiteral("Exit"));
    connect(NewConnection, &QAction::triggered, this, &QuorinForm::NewConnectionClick);
    connect(Exit, &QAction::triggered, this, &QuorinForm::ExitClick);

    QMenu* port = menuBar()->addMenu(QStringLiteral("Port Parameters"));
    port->setObjectName(QStringLiteral("PortParameters"));
    auto group = [this, port](const QString& title, const QStringList& items, QAction** out,
                              const char* prefix, std::function<int(int)> code) {
        QMenu* m = port->addMenu(title);
        auto* g = new QActionGroup(m);
        g->setExclusive(true);
        for (int i = 0; i < items.size(); ++i) {
            QAction* a = m->addAction(items[i]);
            a->setObjectName(QString::fromLatin1(prefix) + items[i]);
            a->setCheckable(true);
            g->addAction(a);
            out[i] = a;
            // triggered comes from the operator only; checks set by code send nothing.
            connect(a, &QAction::triggered, this, [this, i, code] { sendCode(code(i)); });
        }
    };
    group(QStringLiteral("Baud Rate"), {"1200", "2400", "4800", "9600"}, Baud, "Baud",
          dfpanel::BaudMenuCode);
    group(QStringLiteral("Data Bits"), {"7", "8"}, Data, "Data", dfpanel::DataBitsMenuCode);
    group(QStringLiteral("Parity"), {"None", "Even", "Odd"}, ParityItem, "Parity",
          dfpanel::ParityMenuCode);
    group(QStringLiteral("Stop Bits"), {"1", "2"}, Stop, "Stop", dfpanel::StopBitsMenuCode);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* contents = help->addAction(QStringLiteral("&Contents"));
    contents->setObjectName(QStringLiteral("Contents1"));
    connect(contents, &QAction::triggered, this, &QuorinForm::Contents1Click);
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, &QuorinForm::About1Click);
}

void QuorinForm::Contents1Click() {
    platform::openGuidePage(QStringLiteral("quorin.html"));
}

void QuorinForm::About1Click() {
    platform::ask("About Quorin",
                  "Quorin " + QApplication::applicationVersion().toStdString() +
                      "\nUnit console of the DF suite: sets up one DF unit and its receiver.",
                  platform::Buttons::Ok, platform::Icon::Information);
}

// ---- connection --------------------------------------------------------------

void QuorinForm::Timer1Timer() {
    Timer1.stop();
    comParm_->LoadSettings(ZComm1);
    // The dialog stores the protocol whenever it is closed with its settings.
    if (options_.storedConnection &&
        !platform::IniFile(options_.settingsPath).valueExists("CON", "PROTO")) {
        std::fprintf(stderr, "Quorin: no connection settings are stored yet\n");
        options_.storedConnection = false;
    }
    if (options_.noDisplay && !options_.storedConnection) {
        // An invisible dialog would wait for ever: say why and stop.
        std::fprintf(stderr, "Quorin: the connection dialog needs a display; connect once "
                             "with it, then start with --stored-connection to connect with "
                             "the stored connection settings\n");
        closing_ = true;
        QCoreApplication::exit(1);
        return;
    }
    ConnectUnit();
    afterConnect();
}

// The start-up queries follow 100 ms after the link is up: at once for the
// serial port, once the socket has connected for TCP (a query written while
// the connection is still being made would be lost and hold the queries).
void QuorinForm::afterConnect() {
    if (closing_)
        return;
    if (path_->Link() == LinkKind::Tcp && ZSocket1->State() != transport::zsIdle)
        queriesOnConnect_ = true;
    else
        startQueriesSoon();
}

void QuorinForm::startQueriesSoon() {
    QTimer::singleShot(100, this, [this] {
        if (!closing_)
            path_->StartQueries();
    });
}

void QuorinForm::ConnectUnit() {
    if (options_.storedConnection) {
        // The dialog's settings as stored, taken as if "Ok" were pressed.
        comParm_->FormClose();
        const std::string link =
            comParm_->ChosenLink() == LinkKind::Tcp
                ? "TCP/IP " + comParm_->IPAddressText() + ":" + comParm_->IPPortText()
                : "serial port " + ZComm1->Port + " (" + platform::resolvePortDevice(ZComm1->Port) +
                      ")";
        std::fprintf(stderr,
                     "Quorin: connecting with the stored connection settings: %s, DF address "
                     "%d\n",
                     link.c_str(), comParm_->DFAddressValue());
    } else {
        RunDialog(*comParm_);
    }
    if (closing_)
        return; // the window was closed while the dialog was up
    const int df = comParm_->DFAddressValue();
    {
        const QSignalBlocker quiet(DFAddr);
        if (df >= 1 && df <= DFAddr->count())
            DFAddr->setCurrentIndex(df - 1);
    }
    path_->SetProtocol(comParm_->ChosenProtocol());
    path_->SetAddresses(df, comParm_->RXAddressValue());
    Status->clear();
    if (comParm_->ChosenLink() == LinkKind::Tcp) {
        // The address is four numbers, so connecting needs no name look-up
        // and never waits on one.
        ZSocket1->setRemoteAddr(comParm_->IPAddressText());
        ZSocket1->setRemotePort(comParm_->IPPortText());
        path_->SetLink(LinkKind::Tcp, ZComm1, ZSocket1);
        ZSocket1->ZConnect();
    } else {
        if (comParm_->Connector() == 0) {
            ZComm1->BaudRate = 2400;
            ZComm1->StopBits = transport::stop1;
            ZComm1->DataBits = transport::databits8;
            ZComm1->Parity = transport::no_parity;
        }
        path_->SetLink(LinkKind::Serial, ZComm1, ZSocket1);
        if (ZComm1->OpenConnection())
            platform::ask("Ready", "Connection is made. Ready to transmit commands.");
        else
            platform::ask("COMM Port Error",
                          "Unable to open the selected COMM Port.\nPlease make sure no other "
                          "application is using the COMM Port.",
                          platform::Buttons::Ok, platform::Icon::Error);
    }
    Pages->setTabVisible(1, comParm_->ChosenProtocol() == Protocol::CIV);
}

void QuorinForm::closeLink() {
    path_->StopQueries();
    queriesOnConnect_ = false;
    if (ZComm1->Connected())
        ZComm1->CloseConnection();
    if (ZSocket1->State() != transport::zsIdle)
        ZSocket1->ZClose();
}

void QuorinForm::NewConnectionClick() {
    closeLink();
    ConnectUnit();
    afterConnect();
}

void QuorinForm::ExitClick() {
    close();
}

void QuorinForm::closeEvent(QCloseEvent* e) {
    closing_ = true;
    closeLink();
    // A dialog still up (the connection dialog at start-up) goes with the
    // window; the connection dialog still writes its settings as it closes.
    if (comParm_->isVisible())
        comParm_->reject();
    for (auto* d : findChildren<TSendDFCmd*>())
        d->reject();
    e->accept();
}

void QuorinForm::socketError(int, const std::string& text) {
    if (closing_)
        return;
    path_->StopQueries();
    if (ZSocket1->State() != transport::zsIdle)
        ZSocket1->ZClose();
    platform::ask("Socket Error", text, platform::Buttons::Ok, platform::Icon::Error);
}

void QuorinForm::serialError(int error, const std::string& text) {
    // Line errors (framing, parity, overrun, break: a byte garbled while the
    // unit restarts or changes speed) have been cleared by the read that
    // reported them, and reading goes on.
    if (closing_ || !(error & static_cast<int>(transport::CE_IOE)))
        return;
    // The device went away (unplugged adapter, closed line): stop asking and
    // say so; "New Connection..." opens it again once it is back.
    path_->StopQueries();
    ZComm1->CloseConnection();
    platform::ask("COMM Port Error",
                  "The COMM Port stopped working (" + text +
                      ").\nUse New Connection... to connect again.",
                  platform::Buttons::Ok, platform::Icon::Error);
}

void QuorinForm::OpenSendDFCmd() {
    TSendDFCmd dlg(this);
    if (RunDialog(dlg) == QDialog::Accepted && !dlg.Cmd->text().isEmpty())
        sendCode(dlg.Cmd->Value());
}

} // namespace unitconsole
