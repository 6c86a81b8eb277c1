#pragma once
// "Select Format": 24 bits per pixel, or 8 bits with a colour table.
#include <QDialog>

class QRadioButton;

namespace mapmaker {

class TMapFormatDlg : public QDialog {
public:
    explicit TMapFormatDlg(QWidget* parent = nullptr);
    // The item shown: 0 for 24 bits, 1 for 8 bits.
    int ItemIndex() const;
    void SetItemIndex(int index);

    QRadioButton* Rgb24 = nullptr;
    QRadioButton* Indexed8 = nullptr;
};

} // namespace mapmaker
