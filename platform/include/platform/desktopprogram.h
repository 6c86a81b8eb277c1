#pragma once
// What every windowed program of the suite sets up once its command line is
// parsed (platform/commandline.h):
//
//   - Qt's offscreen platform when there is no display;
//   - the application object with the program's name and the suite's version;
//   - the real prompt service and file chooser (every prompt also on standard
//     error), made current for the program's lifetime and opened over its main
//     window; with no display at all they show nothing and answer every prompt
//     with its safe default and every file dialog as cancelled, saying so on
//     standard error;
//   - SIGTERM and SIGINT handled on the window's thread, by default closing the
//     main window exactly as the user would;
//   - SIGXFSZ ignored, so a write past the file-size limit fails with its
//     error ("File too large") and the save reports it.
//
//     platform::DesktopProgram program(argc, argv, "Geoplate");
//     mapmaker::TForm1 form;
//     program.setMainWindow(&form);
//     form.show();
//     return program.exec();
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class DesktopProgram {
public:
    // No display name is set: the window system would add it to every window's title, and
    // message boxes carry their own exact captions.
    DesktopProgram(int& argc, char** argv, const QString& name);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    QApplication& app() { return *app_; }
    MessageBoxPrompts& prompts() { return prompts_; }
    // Prompts and dialogs open over `window`; SIGTERM/SIGINT call `onSignal`,
    // or, when it is empty and onTermination() was not called, close the window.
    void setMainWindow(QWidget* window, std::function<void()> onSignal = {});
    // SIGTERM/SIGINT call `onSignal` on the user-interface thread from now on
    // (before the main window exists, for a window whose creation may prompt).
    void onTermination(std::function<void()> onSignal);
    int exec() { return app_->exec(); }

private:
    std::unique_ptr<QApplication> app_;
    MessageBoxPrompts prompts_;
    std::unique_ptr<ScopedPromptService> usePrompts_;
    DialogFileChooser dialogs_;
    std::unique_ptr<ScopedFileChooser> useDialogs_;
    std::unique_ptr<TerminationSignals> signals_;
};

} // namespace platform
