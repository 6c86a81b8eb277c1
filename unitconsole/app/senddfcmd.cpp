#include "senddfcmd.h"

#include "controls/floatintedit.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace unitconsole {

TSendDFCmd::TSendDFCmd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SendDFCmd"));
    setWindowTitle(QStringLiteral("Send DF Command"));
    Cmd = new controls::TIntEdit(this);
    Cmd->setObjectName(QStringLiteral("Cmd"));
    Cmd->SetMinValue(0);
    Cmd->SetMaxValue(999);
    Send = new QPushButton(QStringLiteral("Send"), this);
    Send->setObjectName(QStringLiteral("Send"));
    Send->setDefault(true);
    auto* row = new QHBoxLayout(this);
    row->addWidget(Cmd);
    row->addWidget(Send);
    connect(Send, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace unitconsole
