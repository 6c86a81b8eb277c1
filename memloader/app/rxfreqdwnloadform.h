#pragma once
// TRXFreqDwnLoadForm, "R-8500 Frequency Download": the memory loader's one window. It shows
// what the loader core holds and routes the user's actions to it.
#include "memloader/memloader.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace controls {
class TIntEdit;
}

namespace memloader {

class TRXFreqDwnLoadForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TRXFreqDwnLoadForm(QWidget* parent = nullptr);
    ~TRXFreqDwnLoadForm() override;

    TMemLoader& Loader() { return loader_; }

    QAction* Connect;
    QAction* FileNew1;
    QAction* FileSave1;
    QAction* FileSaveAs1;
    QAction* FileExit1;
    QAction* EditCut1;
    QAction* EditCopy1;
    QAction* HelpAbout1;
    QActionGroup* ComPortGroup;
    QComboBox* CIVAddr;
    QComboBox* BankNumber;
    QPushButton* GetFreq;
    QPushButton* Button1;
    controls::TIntEdit* ChanNum;
    QLineEdit* Freq;
    QLabel* BankName;
    QPlainTextEdit* RcvMemo;
    QPlainTextEdit* SentMemo;

public slots:
    void ConnectExecute();
    void GetFreqClick();
    void Button1Click();
    void FileNew1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    void FileExit1Execute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void HelpAbout1Execute();
    void BankNumberChange();
    void CIVAddrChange();
    void ComPortClick(QAction* item);

private:
    void Refresh();
    // The widget Cut and Copy act on: the one with the focus, or the one the user was in
    // while the menu bar holds the focus (menus walked with the keyboard).
    QWidget* EditTarget() const;

    TMemLoader loader_;
    QMenu* comPortMenu_ = nullptr;
    std::size_t shownSent_ = 0;
    std::size_t shownChannels_ = 0;
    QPointer<QWidget> lastFocus_;
    QMetaObject::Connection focusWatch_;
};

} // namespace memloader
