#include "password2.h"

#include "platform/cp1252.h"
#include "platform/windowtitle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace azoptforms {

TPassword2::TPassword2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Password2"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    PasLabel = new QLabel(this);
    PasLabel->setObjectName(QStringLiteral("PasLabel"));
    layout->addWidget(PasLabel);
    for (QLineEdit** box : {&PasEdit1, &PasEdit2}) {
        *box = new QLineEdit(this);
        (*box)->setEchoMode(QLineEdit::Password);
        layout->addWidget(*box);
    }
    PasEdit1->setObjectName(QStringLiteral("PasEdit1"));
    PasEdit2->setObjectName(QStringLiteral("PasEdit2"));
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Fixed in size (nothing to maximise), and wide enough for its title.
    layout->addStrut(platform::titleWidth(*this));
}

void TPassword2::keyPressEvent(QKeyEvent* event) {
    // No cancel: Escape does not close the entry.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPassword2::Prepare(const options::TPasswordRequest& request) {
    PasLabel->setText(QString::fromStdString(request.Label));
    PasEdit2->setVisible(request.Twice);
    PasEdit2->clear();
    // The filler belongs to the check of a password; a new one starts from empty boxes.
    PasEdit1->setText(request.Twice ? QString() : QString::fromLatin1(kPasswordFiller));
    PasEdit1->setModified(false);
    PasEdit1->selectAll();
    PasEdit1->setFocus();
}

std::string TPassword2::PasswordBytes(const QString& text) {
    std::string out;
    const std::u32string chars = text.toStdU32String();
    for (const char32_t c : chars) {
        const auto b = platform::unicodeToCp1252(c);
        if (!b) {
            const QByteArray utf8 = text.toUtf8();
            options::Wipe(out);
            return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        out += static_cast<char>(*b);
    }
    return out;
}

options::TPasswordEntry TPassword2::TakeEntry() {
    options::TPasswordEntry e;
    if (PasEdit1->isModified())
        e.First = PasswordBytes(PasEdit1->text());
    if (!PasEdit2->isHidden())
        e.Second = PasswordBytes(PasEdit2->text());
    PasEdit1->clear();
    PasEdit2->clear();
    return e;
}

options::TPasswordEntry TPassword2::Ask(QWidget* parent, const options::TPasswordRequest& request) {
    TPassword2 dialog(parent);
    dialog.Prepare(request);
    dialog.exec();
    return dialog.TakeEntry();
}

} // namespace azoptforms
