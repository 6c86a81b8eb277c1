#pragma once
// The single-line edit box the numeric entry boxes are built on. It routes
// every way text can enter the box - typed keys, Ctrl+V and Shift+Insert,
// the context menu's Paste, dropped text, input-method text and the middle
// button's selection paste - through one character test, so that a box
// never takes in a character its kind of number does not allow. Leaving
// the box by keyboard or mouse runs DoExit(), whose usual handling emits
// exited() (the box's OnExit); a box that fails its check on leaving does
// not emit it.
#include "controls/numrules.h"

#include <QLineEdit>

namespace controls {

class TCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomEdit(QWidget* parent = nullptr);

signals:
    // The box was left and its exit handling ran.
    void exited();

protected:
    // The characters this box takes.
    virtual CharSet AllowedChars() const { return CharSet::Any; }
    // Whether one typed character (or an editing key: 3 copy, 22 paste,
    // 24 cut, 8 backspace) is let through. The default: an editing key
    // always is, except that a paste goes through only when every character
    // of the clipboard's text is allowed; any other key when it is allowed.
    virtual bool KeyPress(QChar key);
    // Whether text arriving as a whole (paste, drop, input method) may go in.
    virtual bool AcceptsText(const QString& text) const;
    // Leaving the box: the usual exit handling, which emits exited().
    virtual void DoExit();

    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    void SetAlignmentType(ALIGNTYPE a);
};

} // namespace controls
