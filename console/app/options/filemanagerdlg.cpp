#include "filemanagerdlg.h"

#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace azoptforms {

using filemanager::TRangeChoice;

TDateRangeFrame::TDateRangeFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* grid = new QGridLayout(this);
    RangeSelect = new QGroupBox(this);
    RangeSelect->setObjectName(QStringLiteral("RangeSelect"));
    auto* choices = new QVBoxLayout(RangeSelect);
    RangeButtons = new QButtonGroup(RangeSelect);
    const char* captions[] = {"None", "Modified Before", "Modified Between"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(captions[i]), RangeSelect);
        RangeButtons->addButton(r, i);
        choices->addWidget(r);
    }
    RangeButtons->button(0)->setChecked(true);
    grid->addWidget(RangeSelect, 0, 0, 2, 1);

    const QString shortDate = QLocale().dateFormat(QLocale::ShortFormat);
    auto dateBox = [&](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(shortDate);
        return d;
    };
    auto timeBox = [&](const char* name) {
        auto* t = new QTimeEdit(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    BeginDatePicker = dateBox("BeginDatePicker");
    BeginTimePicker = timeBox("BeginTimePicker");
    EndDatePicker = dateBox("EndDatePicker");
    EndTimePicker = timeBox("EndTimePicker");
    grid->addWidget(BeginDatePicker, 0, 1);
    grid->addWidget(BeginTimePicker, 0, 2);
    grid->addWidget(EndDatePicker, 1, 1);
    grid->addWidget(EndTimePicker, 1, 2);
    connect(RangeButtons, &QButtonGroup::idClicked, this, &TDateRangeFrame::RangeSelectClick);
    RangeSelectClick();
}

TRangeChoice TDateRangeFrame::Choice() const {
    return static_cast<TRangeChoice>(std::max(0, RangeButtons->checkedId()));
}

void TDateRangeFrame::SetChoice(TRangeChoice choice) {
    RangeButtons->button(static_cast<int>(choice))->setChecked(true);
    RangeSelectClick();
}

void TDateRangeFrame::RangeSelectClick() {
    const TRangeChoice c = Choice();
    BeginDatePicker->setVisible(c != TRangeChoice::None);
    BeginTimePicker->setVisible(c != TRangeChoice::None);
    EndDatePicker->setVisible(c == TRangeChoice::ModifiedBetween);
    EndTimePicker->setVisible(c == TRangeChoice::ModifiedBetween);
}

QDateTime TDateRangeFrame::BeginLimit() const {
    return filemanager::Limit(BeginDatePicker->date(), BeginTimePicker->time());
}

QDateTime TDateRangeFrame::EndLimit() const {
    return filemanager::Limit(EndDatePicker->date(), EndTimePicker->time());
}

void TDateRangeFrame::SetBegin(const QDateTime& when) {
    BeginDatePicker->setDate(when.date());
    BeginTimePicker->setTime(when.time());
}

void TDateRangeFrame::SetEnd(const QDateTime& when) {
    EndDatePicker->setDate(when.date());
    EndTimePicker->setTime(when.time());
}

filemanager::TDateRange TDateRangeFrame::Range() const {
    return {Choice(), BeginLimit(), EndLimit()};
}

TFileManagerDialog::TFileManagerDialog(QDir home, QWidget* parent)
    : QDialog(parent), home_(std::move(home)) {
    setObjectName(QStringLiteral("FileManagerDialog"));
    setWindowTitle(QStringLiteral("File Manager"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    LogFileFrame = new TDateRangeFrame(QStringLiteral("Delete Log Files"), this);
    LogFileFrame->setObjectName(QStringLiteral("LogFileFrame"));
    PlaybackFileFrame = new TDateRangeFrame(QStringLiteral("Delete Playback Files"), this);
    PlaybackFileFrame->setObjectName(QStringLiteral("PlaybackFileFrame"));
    EventFileFrame = new TDateRangeFrame(QStringLiteral("Delete Event Files"), this);
    EventFileFrame->setObjectName(QStringLiteral("EventFileFrame"));
    for (QWidget* f : {LogFileFrame, PlaybackFileFrame, EventFileFrame})
        v->addWidget(f);
    auto* buttons = new QHBoxLayout;
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addStretch();
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(CloseBtn);
    v->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(DeleteBtn, &QPushButton::clicked, this, &TFileManagerDialog::DeleteClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
}

void TFileManagerDialog::FormCreate() {
    const QDateTime now = QDateTime::currentDateTime();
    for (TDateRangeFrame* f : {LogFileFrame, PlaybackFileFrame, EventFileFrame}) {
        f->SetBegin(now.addDays(-7));
        f->SetEnd(now);
    }
}

void TFileManagerDialog::DeleteClick() {
    report_ = filemanager::DeleteFiles(
        home_, {LogFileFrame->Range(), PlaybackFileFrame->Range(), EventFileFrame->Range()});
    for (const QString& folder : report_.RefusedFolders)
        platform::ask(this, "File Manager",
                      "The folder " + platform::toCp1252(folder) +
                          " is not a plain folder of the program; nothing in it "
                          "was deleted.");
    platform::ask(this, "Deleted", std::to_string(report_.Deleted) + " Files Deleted");
}

} // namespace azoptforms
