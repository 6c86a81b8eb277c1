#pragma once
// TViewCommForm ("Communications"): a small window above the console with the "Sent" and
// "Received" panes of the communications log side by side, and "Save Trace..." which writes
// the time-stamped trace of both directions to a file of the operator's choice.
#include "commview/commlog.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace azoptforms {

class TViewCommForm : public QWidget {
    Q_OBJECT
public:
    // The form shows `log`, which outlives it; lines collected while it is hidden are there
    // when it is shown again.
    explicit TViewCommForm(commview::TCommLog& log, QWidget* parent = nullptr);
    ~TViewCommForm() override;

    // Closing the window (the main window unchecks its menu item).
    std::function<void()> OnFormClose;
    // Every key goes to the main window's key handler.
    std::function<void(QKeyEvent*)> OnFormKeyDown;

public slots:
    void SaveTraceClick();

public:
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* SaveTrace = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void FormClose();
    void FormKeyDown(QKeyEvent* event);

private:
    void Reload();
    commview::TCommLog& log_;
};

} // namespace azoptforms
