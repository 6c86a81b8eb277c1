#pragma once
// TForm1, "MT5600 DSVD Modem Setup v1.1": the modem setup tool's window, with the serial frame
// TSerFrame (the "Sent" and "Received" lists, newest text first, and the status bar).
#include "comparm.h"

#include "modemsetup/modemsetup.h"

#include <QWidget>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace modemsetup {

class TSerFrame : public QWidget {
    Q_OBJECT
public:
    explicit TSerFrame(QWidget* parent = nullptr);

    QPlainTextEdit* Sent;
    QPlainTextEdit* Received;
    QStatusBar* StatusBar1;

    // New text at the top: the text, a line break, then the old contents.
    static void PutOnTop(QPlainTextEdit* memo, const QString& text);
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TModemSetup& Setup() { return setup_; }
    TComParm* ComParm() { return comParm_; }

    QPushButton* ComPort;
    QPushButton* Button1; // "Setup Originating Modem (PC-DF)"
    QPushButton* Button2; // "Setup Answering Modem (PC-DF)"
    QPushButton* Button4; // "Setup Originating Modem (PC-PC)"
    QPushButton* Button5; // "Setup Answering Modem (PC-PC)"
    QComboBox* CmdList;
    QPushButton* Button3; // "Send"
    TSerFrame* SerFrame1;

public slots:
    // The start: the connection dialog, shown modally, then the port opened.
    void FormCreate();
    void ComPortClick();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button3Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowConnectionDialog();

    TModemSetup setup_;
    TComParm* comParm_ = nullptr;
    bool closing_ = false;
};

} // namespace modemsetup
