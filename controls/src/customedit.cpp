#include "controls/customedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace controls {

TCustomEdit::TCustomEdit(QWidget* parent) : QLineEdit(parent) {}

bool TCustomEdit::KeyPress(QChar key) {
    const CharSet set = AllowedChars();
    if (key.unicode() == 22)
        return numrules::allAllowed(set, QApplication::clipboard()->text());
    return numrules::isEditingKey(key) || numrules::isAllowed(set, key);
}

bool TCustomEdit::AcceptsText(const QString& text) const {
    return numrules::allAllowed(AllowedChars(), text);
}

void TCustomEdit::DoExit() {
    emit exited();
}

void TCustomEdit::keyPressEvent(QKeyEvent* e) {
    // The editing keys reach KeyPress as the control characters they type.
    QChar editing;
    if (e->matches(QKeySequence::Paste))
        editing = QChar(22);
    else if (e->matches(QKeySequence::Copy))
        editing = QChar(3);
    else if (e->matches(QKeySequence::Cut))
        editing = QChar(24);
    else if (e->key() == Qt::Key_Backspace)
        editing = QChar(8);
    if (!editing.isNull()) {
        if (!KeyPress(editing)) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Keys that type nothing (arrows, Home, Delete, Return, Escape, Tab and
    // the other shortcuts) are not characters of the number and pass.
    const QString text = e->text();
    bool typesText = false;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            typesText = true;
    if (typesText) {
        for (QChar c : text) {
            if (!KeyPress(c)) {
                e->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TCustomEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A pop-up menu or another window taking the focus does not leave the
    // box; only moving to another control does.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        DoExit();
}

void TCustomEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste")))
        if (!KeyPress(QChar(22)))
            paste->setEnabled(false);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TCustomEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasText() && !AcceptsText(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(e);
}

void TCustomEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasText() && !AcceptsText(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(e);
}

void TCustomEdit::dropEvent(QDropEvent* e) {
    if (e->mimeData()->hasText() && !AcceptsText(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    QLineEdit::dropEvent(e);
}

void TCustomEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (!AcceptsText(e->commitString())) {
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void TCustomEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        const QClipboard* cb = QApplication::clipboard();
        if (cb->supportsSelection() && !AcceptsText(cb->text(QClipboard::Selection))) {
            e->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TCustomEdit::SetAlignmentType(ALIGNTYPE a) {
    switch (a) {
    case ALIGNTYPE::LEFT:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case ALIGNTYPE::CENTER:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    case ALIGNTYPE::RIGHT:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
}

} // namespace controls
