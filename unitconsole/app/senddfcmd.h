#pragma once
// TSendDFCmd, "Send DF Command": the maintenance dialog behind Ctrl+Shift+D.
// The operator enters one DF command code (a whole number up to 999) and
// sends it with the default button.
#include <QDialog>

class QPushButton;
namespace controls {
class TIntEdit;
}

namespace unitconsole {

class TSendDFCmd : public QDialog {
    Q_OBJECT
public:
    explicit TSendDFCmd(QWidget* parent = nullptr);
    controls::TIntEdit* Cmd;
    QPushButton* Send;
};

} // namespace unitconsole
