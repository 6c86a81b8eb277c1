#include "platform/prompts.h"

#include "platform/cp1252.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtDebug>
#include <atomic>
#include <cstdio>

namespace platform {
namespace {

// Without a user interface: logged, and answered so that nothing further happens.
class UnattendedPrompts : public PromptService {
public:
    Answer ask(const Prompt& p) override {
        const Answer a = safeDefault(p.buttons);
        qWarning("prompt without a prompt service: [%s] %s -> %s", p.caption.c_str(),
                 p.text.c_str(), answerName(a));
        return a;
    }
};

class UnattendedChooser : public FileChooser {
public:
    std::optional<QString> choose(const FileRequest& r) override {
        qWarning("file dialog without a chooser: %s -> cancelled", qUtf8Printable(r.caption));
        return std::nullopt;
    }
};

UnattendedPrompts g_unattendedPrompts;
UnattendedChooser g_unattendedChooser;
std::atomic<PromptService*> g_prompts{&g_unattendedPrompts};
std::atomic<FileChooser*> g_chooser{&g_unattendedChooser};

} // namespace

Answer safeDefault(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel:
        break;
    }
    return Answer::Cancel;
}

bool offers(Buttons buttons, Answer a) {
    switch (buttons) {
    case Buttons::Ok:
        return a == Answer::Ok;
    case Buttons::OkCancel:
        return a == Answer::Ok || a == Answer::Cancel;
    case Buttons::YesNo:
        return a == Answer::Yes || a == Answer::No;
    case Buttons::YesNoCancel:
        return a == Answer::Yes || a == Answer::No || a == Answer::Cancel;
    case Buttons::RetryCancel:
        return a == Answer::Retry || a == Answer::Cancel;
    case Buttons::AbortRetryIgnore:
        return a == Answer::Abort || a == Answer::Retry || a == Answer::Ignore;
    }
    return false;
}

const char* buttonsName(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return "OK";
    case Buttons::OkCancel:
        return "OK/Cancel";
    case Buttons::YesNo:
        return "Yes/No";
    case Buttons::YesNoCancel:
        return "Yes/No/Cancel";
    case Buttons::RetryCancel:
        return "Retry/Cancel";
    case Buttons::AbortRetryIgnore:
        return "Abort/Retry/Ignore";
    }
    return "?";
}

const char* answerName(Answer a) {
    switch (a) {
    case Answer::Ok:
        return "Ok";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Abort:
        return "Abort";
    case Answer::Retry:
        return "Retry";
    case Answer::Ignore:
        return "Ignore";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    }
    return "?";
}

PromptService& prompts() {
    return *g_prompts.load();
}

ScopedPromptService::ScopedPromptService(PromptService& service)
    : previous_(g_prompts.exchange(&service)) {}

ScopedPromptService::~ScopedPromptService() {
    g_prompts.store(previous_);
}

bool nobodyAnswers() {
    return prompts().NobodyAnswers();
}

Answer ask(const Prompt& prompt) {
    return prompts().ask(prompt);
}

Answer ask(std::string caption, std::string text, Buttons buttons, Icon icon,
           std::optional<Answer> defaultAnswer) {
    return ask(Prompt{std::move(caption), std::move(text), buttons, icon, defaultAnswer});
}

Answer ask(QObject* owner, std::string caption, std::string text, Buttons buttons, Icon icon,
           std::optional<Answer> defaultAnswer) {
    Prompt prompt{std::move(caption), std::move(text), buttons, icon, defaultAnswer};
    prompt.owner = owner;
    return ask(prompt);
}

FileChooser& fileChooser() {
    return *g_chooser.load();
}

ScopedFileChooser::ScopedFileChooser(FileChooser& chooser)
    : previous_(g_chooser.exchange(&chooser)) {}

ScopedFileChooser::~ScopedFileChooser() {
    g_chooser.store(previous_);
}

std::optional<QString> chooseOpenFile(const QString& caption, const QString& startFolder,
                                      const QString& filter) {
    return chooseOpenFile(nullptr, caption, startFolder, filter);
}

std::optional<QString> chooseSaveFile(const QString& caption, const QString& startFolder,
                                      const QString& filter, const QString& defaultExtension) {
    return chooseSaveFile(nullptr, caption, startFolder, filter, defaultExtension);
}

std::optional<QString> chooseFolder(const QString& caption, const QString& startFolder) {
    return chooseFolder(nullptr, caption, startFolder);
}

std::optional<QString> chooseOpenFile(QObject* owner, const QString& caption,
                                      const QString& startFolder, const QString& filter) {
    FileRequest r;
    r.owner = owner;
    r.kind = FileRequest::Kind::OpenFile;
    r.caption = caption;
    r.startFolder = startFolder;
    r.filter = filter;
    return fileChooser().choose(r);
}

std::optional<QString> chooseSaveFile(QObject* owner, const QString& caption,
                                      const QString& startFolder, const QString& filter,
                                      const QString& defaultExtension) {
    FileRequest r;
    r.owner = owner;
    r.kind = FileRequest::Kind::SaveFile;
    r.caption = caption;
    r.startFolder = startFolder;
    r.filter = filter;
    r.defaultExtension = defaultExtension;
    return fileChooser().choose(r);
}

std::optional<QString> chooseFolder(QObject* owner, const QString& caption,
                                    const QString& startFolder) {
    FileRequest r;
    r.owner = owner;
    r.kind = FileRequest::Kind::ChooseFolder;
    r.caption = caption;
    r.startFolder = startFolder;
    return fileChooser().choose(r);
}

QString qtFilterFromPairs(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patternText = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
        QStringList patterns;
        for (QString p : patternText.split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            if (!p.isEmpty())
                patterns << p;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        description.remove(shownPatterns);
        if (description.isEmpty())
            description = patterns.join(' ');
        out << description + QStringLiteral(" (") + patterns.join(' ') + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString withDefaultExtension(const QString& path, const QString& defaultExtension) {
    QString ext = defaultExtension;
    if (ext.startsWith('.'))
        ext.remove(0, 1);
    if (ext.isEmpty() || path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + ext;
}

std::string promptLogLine(const std::string& program, const Prompt& prompt) {
    std::string text;
    text.reserve(prompt.text.size());
    for (size_t i = 0; i < prompt.text.size(); ++i) {
        const char c = prompt.text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < prompt.text.size() && prompt.text[i + 1] == '\n')
                ++i;
            text += " / ";
        } else {
            text += c;
        }
    }
    std::string line = program;
    line += ": [";
    line += prompt.caption;
    line += "] ";
    line += text;
    line += " (";
    line += buttonsName(prompt.buttons);
    line += ")\n";
    return line;
}

void teePromptToStderr(const Prompt& prompt) {
    const std::string program = QCoreApplication::instance()
                                    ? toCp1252(QCoreApplication::applicationName())
                                    : std::string("prompt");
    const std::string line = cp1252ToLocale(promptLogLine(program, prompt));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform
