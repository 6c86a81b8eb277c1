#include "platform/desktopprogram.h"

#include "platform/commandline.h"

#include <csignal>

namespace platform {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says this of every window it shows; on a machine without a screen it
// is noise among the lines an operator reads there.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

DesktopProgram::DesktopProgram(int& argc, char** argv, const QString& name) {
    // A write past the file-size limit fails with "File too large" and is
    // reported like any failed save, instead of killing the program with the
    // work in it.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool unseen = useOffscreenWithoutDisplay();
    prompts_.Unseen = unseen;
    dialogs_.Unseen = unseen;
    if (unseen)
        g_previousHandler = qInstallMessageHandler(QuietOffscreen);
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setApplicationVersion(suiteVersion());
    usePrompts_ = std::make_unique<ScopedPromptService>(prompts_);
    useDialogs_ = std::make_unique<ScopedFileChooser>(dialogs_);
}

DesktopProgram::~DesktopProgram() {
    // The signal notifier and the prompt scopes go before the application object.
    signals_.reset();
    useDialogs_.reset();
    usePrompts_.reset();
}

void DesktopProgram::setMainWindow(QWidget* window, std::function<void()> onSignal) {
    prompts_.setParent(window);
    dialogs_.setParent(window);
    if (onSignal)
        onTermination(std::move(onSignal));
    else if (!signals_)
        onTermination([window] { window->close(); });
}

void DesktopProgram::onTermination(std::function<void()> onSignal) {
    signals_.reset(); // one handler at a time
    signals_ = std::make_unique<TerminationSignals>([onSignal](int) { onSignal(); });
}

} // namespace platform
