#include "platform/desktopprogram.h"

#include "platform/commandline.h"

namespace platform {

DesktopProgram::DesktopProgram(int& argc, char** argv, const QString& name,
                               const QString& displayName) {
    useOffscreenWithoutDisplay();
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
    if (!onSignal)
        onSignal = [window] { window->close(); };
    signals_ = std::make_unique<TerminationSignals>([onSignal](int) { onSignal(); });
}

} // namespace platform
