#include "fieldviewpage.h"

#include "controls/numedit.h"
#include "webview/qrcode.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace azoptforms {

TFieldViewPage::TFieldViewPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FieldViewPage"));
    auto* v = new QVBoxLayout(this);
    FieldViewEnable = new QCheckBox(QStringLiteral("Show the map in web browsers"), this);
    FieldViewEnable->setObjectName(QStringLiteral("FieldViewEnable"));
    FieldViewEnable->setToolTip(
        QStringLiteral("A read-only page with the map, the sites, their bearings and the fix, "
                       "for phones and laptops that have the link"));
    v->addWidget(FieldViewEnable);
    auto* form = new QFormLayout;
    FieldViewAddress = new QLineEdit(this);
    FieldViewAddress->setObjectName(QStringLiteral("FieldViewAddress"));
    FieldViewAddress->setMaxLength(64);
    FieldViewAddress->setToolTip(
        QStringLiteral("127.0.0.1: this computer only; 0.0.0.0: every network it is on"));
    form->addRow(QStringLiteral("Listen on address"), FieldViewAddress);
    FieldViewPort = new controls::TNumEdit(this);
    FieldViewPort->setObjectName(QStringLiteral("FieldViewPort"));
    FieldViewPort->SetType(controls::NUMTYPE::INTEGER);
    FieldViewPort->SetMinValue(1);
    FieldViewPort->SetMaxValue(65535);
    form->addRow(QStringLiteral("TCP port"), FieldViewPort);
    FieldViewAllow = new QLineEdit(this);
    FieldViewAllow->setObjectName(QStringLiteral("FieldViewAllow"));
    FieldViewAllow->setToolTip(
        QStringLiteral("Addresses and networks let in, e.g. 192.168.4.20, 10.1.0.0/16; empty "
                       "lets in every address"));
    form->addRow(QStringLiteral("Allowed addresses"), FieldViewAllow);
    auto* linkRow = new QHBoxLayout;
    FieldViewLink = new QLineEdit(this);
    FieldViewLink->setObjectName(QStringLiteral("FieldViewLink"));
    FieldViewLink->setReadOnly(true);
    FieldViewLink->setMinimumWidth(320);
    FieldViewCopy = new QPushButton(QStringLiteral("Copy"), this);
    FieldViewCopy->setObjectName(QStringLiteral("FieldViewCopy"));
    linkRow->addWidget(FieldViewLink);
    linkRow->addWidget(FieldViewCopy);
    form->addRow(QStringLiteral("Link"), linkRow);
    v->addLayout(form);
    FieldViewQr = new QLabel(this);
    FieldViewQr->setObjectName(QStringLiteral("FieldViewQr"));
    FieldViewQr->setAlignment(Qt::AlignCenter);
    v->addWidget(FieldViewQr);
    v->addStretch();

    connect(FieldViewCopy, &QPushButton::clicked, this, &TFieldViewPage::FieldViewCopyClick);
    for (QLineEdit* edit : {FieldViewAddress, static_cast<QLineEdit*>(FieldViewPort)})
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowLink(); });
    connect(FieldViewEnable, &QCheckBox::toggled, this, [this] { ShowLink(); });
}

void TFieldViewPage::Load(const webview::TFieldViewSettings& settings) {
    settings_ = settings;
    FieldViewEnable->setChecked(settings.Enabled);
    FieldViewAddress->setText(QString::fromStdString(settings.Address));
    FieldViewPort->setText(QString::number(settings.Port));
    FieldViewAllow->setText(QString::fromStdString(settings.Allow));
    ShowLink();
}

webview::TFieldViewSettings TFieldViewPage::Settings() const {
    webview::TFieldViewSettings s = settings_;
    s.Enabled = FieldViewEnable->isChecked();
    s.Address = FieldViewAddress->text().trimmed().toStdString();
    s.Port = std::clamp(FieldViewPort->GetInt(), 1, 65535);
    s.Allow = FieldViewAllow->text().trimmed().toStdString();
    return s;
}

void TFieldViewPage::ShowLink() {
    const webview::TFieldViewSettings s = Settings();
    const QString link = QString::fromStdString(webview::PageLink(s));
    FieldViewLink->setText(link);
    FieldViewQr->setPixmap(QPixmap::fromImage(webview::QrCode(link, 3)));
    for (QWidget* w :
         {static_cast<QWidget*>(FieldViewAddress), static_cast<QWidget*>(FieldViewPort),
          static_cast<QWidget*>(FieldViewAllow), static_cast<QWidget*>(FieldViewLink),
          static_cast<QWidget*>(FieldViewCopy), static_cast<QWidget*>(FieldViewQr)})
        w->setEnabled(s.Enabled);
}

void TFieldViewPage::FieldViewCopyClick() {
    QApplication::clipboard()->setText(FieldViewLink->text());
}

} // namespace azoptforms
