#pragma once
// The About box: product name, version, company, legal notice and comments from the program's
// version information, and an OK button.
#include <QDialog>
#include <QString>

namespace azimark {

struct TVersionInfo {
    QString ProductName;
    QString Version;
    QString CompanyName;
    QString LegalCopyright;
    QString Comments;
};

// The version information of the running program.
TVersionInfo ProgramVersionInfo();

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

} // namespace azimark
