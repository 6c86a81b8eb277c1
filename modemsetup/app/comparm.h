#pragma once
// TComParm, "Communication Parameters": the port and line settings of the modem setup tool.
// Every showing starts from 2400 baud, 8 data bits, no parity, 1 stop bit and the first port
// of the list; closing it puts the choices into the serial component.
#include <QDialog>

class QComboBox;
class QPushButton;

namespace transport {
class TZComm;
}

namespace modemsetup {

class TComParm : public QDialog {
    Q_OBJECT
public:
    explicit TComParm(QWidget* parent = nullptr);

    // Before every showing: the component to "Com1" 2400 8N1, the lists to match, the port
    // list filled once with the serial ports present, its first entry selected.
    void Prepare(transport::TZComm* comm);

    QComboBox* PCPort;
    QComboBox* BaudRate;
    QComboBox* StopBits;
    QComboBox* DataBits;
    QComboBox* Parity;
    QPushButton* OkButton;

public slots:
    // Applies the choices to the component.
    void FormClose();

protected:
    void done(int result) override;

private:
    transport::TZComm* comm_ = nullptr;
};

} // namespace modemsetup
