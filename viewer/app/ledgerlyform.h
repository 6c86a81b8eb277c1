#pragma once
// Ledgerly's window: a bearing log in a table, newest line first, read from a
// working copy taken when the log is opened; printing with page heads.
#include "viewer/loggrid.h"
#include "viewer/logtable.h"

#include <QMainWindow>
#include <QPrinter>
#include <QTimer>

#include <functional>

namespace viewer {

class TLedgerlyForm : public QMainWindow {
public:
    // Shows the print dialog for the page range min..max on the printer; true
    // when the user chose to print. Tests replace the real dialog.
    using PrintDialog = std::function<bool(QPrinter& printer, int minPage, int maxPage)>;

    explicit TLedgerlyForm(QWidget* parent = nullptr);
    ~TLedgerlyForm() override;

    LogTable& Table() { return table_; }
    TLogGrid* LogDataGrid() const { return grid_; }
    QTimer& FileTimer() { return fileTimer_; }
    QPrinter& Printer() { return printer_; }
    void setPrintDialog(PrintDialog dialog) { printDialog_ = std::move(dialog); }

    // Handlers bound to the window's controls.
    void FormCreate();
    void OpenLogFile1Click();
    void PageSetup1Click();
    void Print1Click();
    void Exit1Click();
    void FileTimerTimer();
    void LogDataGridDrawCell(int row, int column);
    void Contents1Click();
    void About1Click();

    // Opens a log (both ways of opening); false with a message on failure.
    bool OpenLog(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LogTable table_;
    TLogGrid* grid_ = nullptr;
    QTimer fileTimer_;
    QPrinter printer_;
    PrintDialog printDialog_;
    bool loadQueued_ = false;
};

} // namespace viewer
