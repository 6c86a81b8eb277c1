#pragma once
// TPassword2: the small password entry of the administrator lock. One masked box, or two
// when a new password is typed twice; "Ok" only, no cancel and no window buttons.
//
// The first box opens holding a filler text, shown masked and selected so that typing
// replaces it. A filler left as it was counts as nothing typed, so pressing Enter at once can
// never match a password.
#include "options/adminlock.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace azoptforms {

class TPassword2 : public QDialog {
    Q_OBJECT
public:
    explicit TPassword2(QWidget* parent = nullptr);

    void Prepare(const options::TPasswordRequest& request);
    // What was typed, as the bytes the lock hashes; the boxes are emptied.
    options::TPasswordEntry TakeEntry();

    // Shows the dialog modally for one request.
    static options::TPasswordEntry Ask(QWidget* parent, const options::TPasswordRequest& request);

    // The bytes of a typed text: Windows-1252 when every character has a code there (as the
    // stored forms of earlier installations were made), otherwise UTF-8.
    static std::string PasswordBytes(const QString& text);

    QLabel* PasLabel = nullptr;
    QLineEdit* PasEdit1 = nullptr;
    QLineEdit* PasEdit2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

inline constexpr const char* kPasswordFiller = "********";

} // namespace azoptforms
