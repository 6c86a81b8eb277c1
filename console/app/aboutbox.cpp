#include "aboutbox.h"

#include "platform/commandline.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace azimark {

TVersionInfo ProgramVersionInfo() {
    return {QStringLiteral("Azimark"), platform::suiteVersion(), QStringLiteral("Halvane"),
            QStringLiteral("Copyright \u00A9 2026 Halvane. All rights reserved."),
            QStringLiteral("Tracking console of the DF suite: polls the direction finders, "
                           "draws their bearings over the map and fixes the transmitter.")};
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    const TVersionInfo info = ProgramVersionInfo();
    auto* layout = new QVBoxLayout(this);
    const std::pair<const char*, QString> lines[] = {
        {"ProductName", info.ProductName},
        {"Version", QStringLiteral("Version %1").arg(info.Version)},
        {"CompanyName", info.CompanyName},
        {"Copyright", info.LegalCopyright},
        {"Comments", info.Comments}};
    for (const auto& [name, text] : lines) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QFont title = findChild<QLabel*>(QStringLiteral("ProductName"))->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 4);
    findChild<QLabel*>(QStringLiteral("ProductName"))->setFont(title);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace azimark
