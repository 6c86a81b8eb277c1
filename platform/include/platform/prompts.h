#pragma once
// The one way every program asks the user something: message boxes and file
// dialogs go through a process-wide current service. Programs install the
// real one (platform_widgets: QMessageBox, QFileDialog); tests install a
// scripted one (platform/testsupport) that checks every prompt. Core code
// only needs Qt Core for this header.
//
// Texts are Windows-1252 byte strings like every other text of the system;
// the real service converts them at the widget boundary. When no service is
// installed, a prompt is written to the Qt log and answered with its safe
// default (below), and a file dialog is answered as cancelled.
#include <QObject>
#include <QString>
#include <optional>
#include <string>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };
// The values are the dialog result numbers the programs have always used.
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Prompt {
    std::string caption;
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    // The button that Enter presses; nothing (or an answer the buttons do not offer) makes it
    // the first one.
    std::optional<Answer> defaultAnswer = std::nullopt;
    // The window the prompt comes from (a dialog, the main window); the box opens over it, so
    // that it is never hidden behind the window that raised it. Nothing: over the active
    // window.
    QObject* owner = nullptr;
};

// The answer that does nothing further: Ok for an OK box, otherwise Cancel
// where offered, No for Yes/No, Abort for Abort/Retry/Ignore.
Answer safeDefault(Buttons buttons);
// Whether the buttons offer this answer.
bool offers(Buttons buttons, Answer answer);
// "OK", "Yes/No", ... and "Ok", "Cancel", ... for messages and test output.
const char* buttonsName(Buttons buttons);
const char* answerName(Answer answer);

class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows the prompt modally and returns the user's answer (one the
    // buttons offer).
    virtual Answer ask(const Prompt& prompt) = 0;
    // Nobody can answer: the program runs offscreen by its own choice (no display), so every
    // prompt gets its safe default. What an operator would decide in a box is then up to the
    // program (a dropped link is tried again by itself, for instance).
    virtual bool NobodyAnswers() const { return false; }
};

// The current service (never null).
PromptService& prompts();

// Makes a service current for its lifetime; the previous one returns after.
class ScopedPromptService {
public:
    explicit ScopedPromptService(PromptService& service);
    ~ScopedPromptService();
    ScopedPromptService(const ScopedPromptService&) = delete;
    ScopedPromptService& operator=(const ScopedPromptService&) = delete;

private:
    PromptService* previous_;
};

// prompts().NobodyAnswers().
bool nobodyAnswers();

// Shorthands for prompts().ask(...).
Answer ask(const Prompt& prompt);
Answer ask(std::string caption, std::string text, Buttons buttons = Buttons::Ok,
           Icon icon = Icon::None, std::optional<Answer> defaultAnswer = std::nullopt);
// The same, raised from the window `owner` (a dialog asks with itself).
Answer ask(QObject* owner, std::string caption, std::string text, Buttons buttons = Buttons::Ok,
           Icon icon = Icon::None, std::optional<Answer> defaultAnswer = std::nullopt);

// The line a program writes to standard error for every prompt it shows, so
// that nothing fails unseen on a machine without a screen:
//   "<program>: [<caption>] <text> (<buttons>)" with line breaks of the text
// shown as " / ". Texts stay Windows-1252 bytes.
std::string promptLogLine(const std::string& program, const Prompt& prompt);
// Writes promptLogLine() for the running application to standard error, in
// the locale's encoding.
void teePromptToStderr(const Prompt& prompt);

// ---- file dialogs --------------------------------------------------------

struct FileRequest {
    enum class Kind { OpenFile, SaveFile, ChooseFolder };
    Kind kind = Kind::OpenFile;
    QString caption;     // the dialog's title
    QString startFolder; // where it opens
    // Filters in the programs' form: description|patterns pairs, patterns
    // separated by ';', for example "Maps (*.map)|*.map|All Files (*.*)|*.*".
    QString filter;
    QString defaultExtension;      // appended to a saved name without one ("map" or ".map")
    QString fileName;              // suggested name
    bool confirmOverwrite = false; // a save dialog asks before replacing a file
    QObject* owner = nullptr;      // the window it opens over (as for a prompt)
};

// A path, or nothing when the user cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QString> choose(const FileRequest& request) = 0;
};

FileChooser& fileChooser();

class ScopedFileChooser {
public:
    explicit ScopedFileChooser(FileChooser& chooser);
    ~ScopedFileChooser();
    ScopedFileChooser(const ScopedFileChooser&) = delete;
    ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

private:
    FileChooser* previous_;
};

std::optional<QString> chooseOpenFile(const QString& caption, const QString& startFolder,
                                      const QString& filter);
std::optional<QString> chooseSaveFile(const QString& caption, const QString& startFolder,
                                      const QString& filter, const QString& defaultExtension = {});
std::optional<QString> chooseFolder(const QString& caption, const QString& startFolder);
// The same, opened over the window `owner`.
std::optional<QString> chooseOpenFile(QObject* owner, const QString& caption,
                                      const QString& startFolder, const QString& filter);
std::optional<QString> chooseSaveFile(QObject* owner, const QString& caption,
                                      const QString& startFolder, const QString& filter,
                                      const QString& defaultExtension = {});
std::optional<QString> chooseFolder(QObject* owner, const QString& caption,
                                    const QString& startFolder);

// "Maps (*.map)|*.map|All Files (*.*)|*.*" -> "Maps (*.map);;All Files (*)"
// for Qt's dialogs: each pair's description without any patterns it shows in
// parentheses, followed by its real patterns in parentheses; "*.*" becomes
// "*" (a file name need not have a dot).
QString qtFilterFromPairs(const QString& filter);
// The name with the default extension added when it has no extension.
QString withDefaultExtension(const QString& path, const QString& defaultExtension);

} // namespace platform
