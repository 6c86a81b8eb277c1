#include "platform/desktopprogram.h"

#include "platform/commandline.h"

namespace platform {

DesktopProgram::DesktopProgram(int& argc, char** argv, const QString& name,
                               const QString& displayName) {
    const bool unseen = useOffscreenWithoutDisplay();
    prompts_.Unseen = unseen;
    dialogs_.Unseen = unseen;
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(name);
    if (!displayName.isEmpty())
        QApplication::setApplicationDisplayName(displayName);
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
