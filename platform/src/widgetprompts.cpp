#include "platform/widgetprompts.h"

#include "platform/cp1252.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace platform {
namespace {

QMessageBox::StandardButtons standardButtons(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// The first button is the default one, as in the programs' message boxes, unless the prompt
// names another.
QMessageBox::StandardButton firstButton(Buttons b) {
    switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return QMessageBox::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return QMessageBox::Yes;
    case Buttons::RetryCancel:
        return QMessageBox::Retry;
    case Buttons::AbortRetryIgnore:
        return QMessageBox::Abort;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(Icon i) {
    switch (i) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

std::optional<Answer> answerOf(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    default:
        return std::nullopt;
    }
}

QMessageBox::StandardButton defaultButton(const Prompt& prompt) {
    if (prompt.defaultAnswer && offers(prompt.buttons, *prompt.defaultAnswer)) {
        switch (*prompt.defaultAnswer) {
        case Answer::Ok:
            return QMessageBox::Ok;
        case Answer::Cancel:
            return QMessageBox::Cancel;
        case Answer::Abort:
            return QMessageBox::Abort;
        case Answer::Retry:
            return QMessageBox::Retry;
        case Answer::Ignore:
            return QMessageBox::Ignore;
        case Answer::Yes:
            return QMessageBox::Yes;
        case Answer::No:
            return QMessageBox::No;
        }
    }
    return firstButton(prompt.buttons);
}

// The window a prompt or a file dialog opens over: the window of the one that raised it, else
// the modal dialog on top (nothing else can be used while it is up), else the program's main
// window, else the active window. A box parented to a window under the one that raised it would
// open behind it, modal and unseen.
QWidget* ParentFor(QObject* owner, QWidget* mainWindow) {
    if (auto* w = qobject_cast<QWidget*>(owner))
        return w->window();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (mainWindow)
        return mainWindow;
    return QApplication::activeWindow();
}

bool onUiThread() {
    return !qApp || QThread::currentThread() == qApp->thread();
}

} // namespace

Answer MessageBoxPrompts::ask(const Prompt& prompt) {
    if (onUiThread())
        return askHere(prompt);
    Answer answer = safeDefault(prompt.buttons);
    QMetaObject::invokeMethod(
        qApp, [&] { return askHere(prompt); }, Qt::BlockingQueuedConnection, &answer);
    return answer;
}

Answer MessageBoxPrompts::askHere(const Prompt& prompt) {
    // Also on standard error: without a screen (offscreen, a site PC with no
    // monitor) the box itself is never seen.
    teePromptToStderr(prompt);
    if (Unseen) {
        const Answer answer = safeDefault(prompt.buttons);
        std::fprintf(stderr, "%s: no display to ask on: answered %s\n",
                     qUtf8Printable(QCoreApplication::applicationName()), answerName(answer));
        return answer;
    }
    QWidget* parent = ParentFor(prompt.owner, parent_.data());
    QMessageBox box(boxIcon(prompt.icon), fromCp1252(prompt.caption), fromCp1252(prompt.text),
                    standardButtons(prompt.buttons), parent);
    // Device replies and file names appear in texts: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton(prompt));
    const auto answer = answerOf(box.exec());
    if (answer && offers(prompt.buttons, *answer))
        return *answer;
    return safeDefault(prompt.buttons);
}

std::optional<QString> DialogFileChooser::choose(const FileRequest& request) {
    if (onUiThread())
        return chooseHere(request);
    std::optional<QString> result;
    QMetaObject::invokeMethod(
        qApp, [&] { return chooseHere(request); }, Qt::BlockingQueuedConnection, &result);
    return result;
}

std::optional<QString> DialogFileChooser::chooseHere(const FileRequest& request) {
    if (Unseen) {
        std::fprintf(stderr, "%s: [%s] no display to choose a file on: cancelled\n",
                     qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(request.caption));
        return std::nullopt;
    }
    QWidget* parent = ParentFor(request.owner, parent_.data());
    const QString filter = request.filter.isEmpty() ? QString() : qtFilterFromPairs(request.filter);
    QFileDialog dialog(parent, request.caption, request.startFolder, filter);
    QString ext = request.defaultExtension;
    if (ext.startsWith('.'))
        ext.remove(0, 1);
    switch (request.kind) {
    case FileRequest::Kind::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Kind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    case FileRequest::Kind::ChooseFolder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (!ext.isEmpty())
        dialog.setDefaultSuffix(ext);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    if (request.kind == FileRequest::Kind::SaveFile)
        return withDefaultExtension(files.first(), ext);
    return files.first();
}

} // namespace platform
