#include "viewcomm.h"

#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace azoptforms {

namespace {

QPlainTextEdit* pane(QSplitter* splitter, const char* title, const char* name) {
    auto* box = new QWidget(splitter);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromLatin1(title), box);
    label->setFrameShape(QFrame::StyledPanel);
    v->addWidget(label);
    auto* memo = new QPlainTextEdit(box);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setMaximumBlockCount(static_cast<int>(commview::kPaneLines));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFont(QStringLiteral("Monospace")));
    v->addWidget(memo);
    return memo;
}

} // namespace

TViewCommForm::TViewCommForm(commview::TCommLog& log, QWidget* parent)
    : QWidget(parent, Qt::Tool), log_(log) {
    setObjectName(QStringLiteral("ViewCommForm"));
    setWindowTitle(QStringLiteral("Communications"));
    auto* v = new QVBoxLayout(this);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Memo1 = pane(Splitter1, "Sent", "Memo1");
    Memo2 = pane(Splitter1, "Received", "Memo2");
    v->addWidget(Splitter1);
    auto* buttons = new QHBoxLayout;
    SaveTrace = new QPushButton(QStringLiteral("Save Trace..."), this);
    SaveTrace->setObjectName(QStringLiteral("SaveTrace"));
    buttons->addStretch();
    buttons->addWidget(SaveTrace);
    v->addLayout(buttons);
    resize(640, 300);
    connect(SaveTrace, &QPushButton::clicked, this, &TViewCommForm::SaveTraceClick);

    Reload();
    log_.OnLine = [this](commview::TPane p, const std::string& line, bool) {
        // Hidden, the view costs the poll cycle nothing: it is filled from the log when shown.
        if (!isVisible())
            return;
        // The memo drops its oldest line itself past its limit, as the log does.
        (p == commview::TPane::Sent ? Memo1 : Memo2)->appendPlainText(platform::fromCp1252(line));
    };
}

void TViewCommForm::showEvent(QShowEvent* event) {
    Reload();
    QWidget::showEvent(event);
}

TViewCommForm::~TViewCommForm() {
    log_.OnLine = nullptr;
}

void TViewCommForm::Reload() {
    for (auto [memo, p] :
         {std::pair{Memo1, commview::TPane::Sent}, std::pair{Memo2, commview::TPane::Received}}) {
        memo->clear();
        for (const std::string& line : log_.Lines(p))
            memo->appendPlainText(platform::fromCp1252(line));
    }
}

void TViewCommForm::SaveTraceClick() {
    const auto path = platform::chooseSaveFile(
        this, QStringLiteral("Save Communications Trace"), QDir::currentPath(),
        QStringLiteral("Text Files (*.txt)|*.txt"), QStringLiteral("txt"));
    if (!path)
        return;
    if (!log_.SaveTrace(*path))
        platform::ask(this, "File Error",
                      "The trace cannot be written to " + platform::toCp1252(*path),
                      platform::Buttons::Ok, platform::Icon::Error);
}

void TViewCommForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TViewCommForm::FormClose() {
    if (OnFormClose)
        OnFormClose();
}

void TViewCommForm::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
}

void TViewCommForm::FormKeyDown(QKeyEvent* event) {
    if (OnFormKeyDown)
        OnFormKeyDown(event);
    else
        QWidget::keyPressEvent(event);
}

} // namespace azoptforms
