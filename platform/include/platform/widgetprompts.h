#pragma once
// The real prompt service and file chooser of the programs: QMessageBox and
// QFileDialog (library platform_widgets). A program installs them at start:
//
//     platform::MessageBoxPrompts boxes;
//     platform::ScopedPromptService promptScope(boxes);
//     platform::DialogFileChooser dialogs;
//     platform::ScopedFileChooser chooserScope(dialogs);
//
// Both are modal over the window that raised them (the prompt's or request's owner), else over
// the modal dialog on top, else over the window given here, else over the active window. Asked from
// another thread, they show the dialog on the user-interface thread and wait for the answer there.
#include "platform/prompts.h"

#include <QPointer>
#include <QWidget>

namespace platform {

class MessageBoxPrompts : public PromptService {
public:
    // Prompts without an owner open over `parent` unless a modal dialog is up.
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    Answer ask(const Prompt& prompt) override;
    // Nobody can see a box (no display: the program runs offscreen by itself): every prompt
    // is written to standard error with the answer it gets, its safe default, and no box is
    // shown. A box shown there would wait for ever, with the window thread, and so the
    // polling of an unattended console, stopped behind it.
    bool Unseen = false;
    bool NobodyAnswers() const override { return Unseen; }

private:
    Answer askHere(const Prompt& prompt);
    QPointer<QWidget> parent_;
};

class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<QString> choose(const FileRequest& request) override;
    // As for the prompts: no dialog, written to standard error, and cancelled.
    bool Unseen = false;

private:
    std::optional<QString> chooseHere(const FileRequest& request);
    QPointer<QWidget> parent_;
};

} // namespace platform
