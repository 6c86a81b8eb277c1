#pragma once
// TFileManagerDialog ("File Manager") with its three TDateRangeFrame selectors: deletes old
// bearing logs, playback recordings and event logs by modification time through the file
// manager core (filemanager::DeleteFiles), inside the program's log folders only.
#include "filemanager/filemanager.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QGroupBox>

#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace azoptforms {

class TDateRangeFrame : public QGroupBox {
    Q_OBJECT
public:
    TDateRangeFrame(const QString& caption, QWidget* parent = nullptr);

    filemanager::TRangeChoice Choice() const;
    void SetChoice(filemanager::TRangeChoice choice);
    QDateTime BeginLimit() const;
    QDateTime EndLimit() const;
    void SetBegin(const QDateTime& when);
    void SetEnd(const QDateTime& when);
    filemanager::TDateRange Range() const;

public slots:
    void RangeSelectClick();

public:
    QGroupBox* RangeSelect = nullptr;
    QButtonGroup* RangeButtons = nullptr;
    QDateEdit* BeginDatePicker = nullptr;
    QTimeEdit* BeginTimePicker = nullptr;
    QDateEdit* EndDatePicker = nullptr;
    QTimeEdit* EndTimePicker = nullptr;
};

class TFileManagerDialog : public QDialog {
    Q_OBJECT
public:
    // `home` is the program's home, which holds the folder "log".
    explicit TFileManagerDialog(QDir home, QWidget* parent = nullptr);

    // The files the program has open or writes to now (full paths); Delete keeps them.
    std::function<std::vector<QString>()> FilesInUse;

    // What the last Delete did.
    const filemanager::TDeleteReport& LastReport() const { return report_; }

public slots:
    void FormCreate();
    void DeleteClick();

public:
    TDateRangeFrame* LogFileFrame = nullptr;
    TDateRangeFrame* PlaybackFileFrame = nullptr;
    TDateRangeFrame* EventFileFrame = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    QDir home_;
    filemanager::TDeleteReport report_;
};

} // namespace azoptforms
