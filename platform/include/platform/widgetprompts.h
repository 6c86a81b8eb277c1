#pragma once
// The real prompt service and file chooser of the programs: QMessageBox and
// QFileDialog (library platform_widgets). A program installs them at start:
//
//     platform::MessageBoxPrompts boxes;
//     platform::ScopedPromptService promptScope(boxes);
//     platform::DialogFileChooser dialogs;
//     platform::ScopedFileChooser chooserScope(dialogs);
//
// Both are modal over the active window. Asked from another thread, they show
// the dialog on the user-interface thread and wait for the answer there.
#include "platform/prompts.h"

#include <QPointer>
#include <QWidget>

namespace platform {

class MessageBoxPrompts : public PromptService {
public:
    // Dialogs open over `parent`, or over the active window when it is null.
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    Answer ask(const Prompt& prompt) override;

private:
    Answer askHere(const Prompt& prompt);
    QPointer<QWidget> parent_;
};

class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<QString> choose(const FileRequest& request) override;

private:
    std::optional<QString> chooseHere(const FileRequest& request);
    QPointer<QWidget> parent_;
};

} // namespace platform
