#include "ledgerlyform.h"

#include "viewer/logprint.h"

#include "platform/cp1252.h"
#include "platform/guide.h"
#include "platform/programhome.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QVBoxLayout>

namespace viewer {
namespace {

bool showPrintDialog(QWidget* parent, QPrinter& printer, int minPage, int maxPage) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(minPage, maxPage);
    dialog.setFromTo(minPage, maxPage);
    printer.setPrintRange(QPrinter::PageRange);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

TLedgerlyForm::TLedgerlyForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ledgerly"));
    resize(711, 579);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bevel = new QFrame(central);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    grid_ = new TLogGrid(central);
    grid_->setObjectName(QStringLiteral("LogDataGrid"));
    grid_->setModel(&table_);
    grid_->onDrawCell = [this](int row, int column) { LogDataGridDrawCell(row, column); };
    layout->addWidget(grid_);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* open = file->addAction(QStringLiteral("&Open Log File..."));
    open->setObjectName(QStringLiteral("OpenLogFile1"));
    connect(open, &QAction::triggered, this, [this] { OpenLogFile1Click(); });
    QAction* setup = file->addAction(QStringLiteral("Page Set&up..."));
    setup->setObjectName(QStringLiteral("PageSetup1"));
    connect(setup, &QAction::triggered, this, [this] { PageSetup1Click(); });
    QAction* print = file->addAction(QStringLiteral("&Print..."));
    print->setObjectName(QStringLiteral("Print1"));
    connect(print, &QAction::triggered, this, [this] { Print1Click(); });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(exit, &QAction::triggered, this, [this] { Exit1Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* contents = help->addAction(QStringLiteral("&Contents"));
    contents->setObjectName(QStringLiteral("Contents1"));
    connect(contents, &QAction::triggered, this, [this] { Contents1Click(); });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, [this] { About1Click(); });

    printDialog_ = [this](QPrinter& printer, int minPage, int maxPage) {
        return showPrintDialog(this, printer, minPage, maxPage);
    };

    fileTimer_.setObjectName(QStringLiteral("FileTimer"));
    fileTimer_.setInterval(200);
    connect(&fileTimer_, &QTimer::timeout, this, [this] { FileTimerTimer(); });
    FormCreate();
}

TLedgerlyForm::~TLedgerlyForm() {
    table_.closeLog();
}

void TLedgerlyForm::FormCreate() {
    for (int c = 0; c < kColumns; ++c)
        grid_->setColumnWidth(c, LogTable::columnWidth(c));
    fileTimer_.start();
}

bool TLedgerlyForm::OpenLog(const QString& path) {
    QString error;
    if (!table_.openLog(path, &error)) {
        platform::ask("File Open Error", platform::toCp1252(error), platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    grid_->scrollToTop();
    return true;
}

void TLedgerlyForm::FileTimerTimer() {
    fileTimer_.stop();
    const QString today = platform::programHome().filePath(
        QStringLiteral("log/") + bearingLogFileName(QDate::currentDate()));
    if (QFileInfo::exists(today))
        OpenLog(today);
}

void TLedgerlyForm::OpenLogFile1Click() {
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::OpenFile;
    request.caption = QStringLiteral("Select Log File");
    request.startFolder = platform::programHome().filePath(QStringLiteral("log"));
    request.filter = QStringLiteral("log|*.log");
    request.defaultExtension = QStringLiteral(".log");
    const auto picked = platform::fileChooser().choose(request);
    if (!picked)
        return;
    table_.closeLog();
    OpenLog(*picked);
}

void TLedgerlyForm::LogDataGridDrawCell(int row, int /*column*/) {
    // More lines are read once the drawing is over: the table must not change
    // under the painter.
    if (loadQueued_ || !table_.isOpen() || table_.atStart() || row != table_.filledRows() - 1)
        return;
    loadQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        loadQueued_ = false;
        table_.readMore(LogTable::kStep);
    });
}

void TLedgerlyForm::PageSetup1Click() {
    QPageSetupDialog dialog(&printer_, this);
    dialog.exec();
}

void TLedgerlyForm::Print1Click() {
    if (!table_.isOpen())
        return;
    QFile* copy = table_.workingCopy();
    const int pages = estimatePages(*copy);
    printer_.setFromTo(1, pages);
    if (!printDialog_(printer_, 1, pages))
        return;
    int first = printer_.fromPage();
    int last = printer_.toPage();
    if (printer_.printRange() == QPrinter::AllPages || first == 0) {
        first = 1;
        last = pages;
    }
    const QString name = QFileInfo(table_.logPath()).fileName();
    printer_.setDocName(name);
    QPainter painter;
    if (!painter.begin(&printer_)) {
        platform::ask("Print Error", "The printer cannot be started.", platform::Buttons::Ok,
                      platform::Icon::Error);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PainterSurface surface(painter, printer_);
    BackwardLineReader reader(*copy);
    printLog(reader, name, first, last, surface);
    painter.end();
    QApplication::restoreOverrideCursor();
}

void TLedgerlyForm::Exit1Click() {
    close();
}

void TLedgerlyForm::Contents1Click() {
    platform::openGuidePage(QStringLiteral("ledgerly.html"));
}

void TLedgerlyForm::About1Click() {
    platform::ask("About Ledgerly",
                  "Ledgerly " + QApplication::applicationVersion().toStdString() +
                      "\nBearing log viewer of the DF suite.",
                  platform::Buttons::Ok, platform::Icon::Information);
}

void TLedgerlyForm::closeEvent(QCloseEvent* event) {
    table_.closeLog();
    event->accept();
}

} // namespace viewer
