#pragma once
// TRadioGroup: a captioned group of radio buttons with one chosen item, as
// the console's pages use them. Click() follows every change of the chosen
// item, whether the operator clicked or code set ItemIndex, so a page that
// shows a device's state sets it under a QSignalBlocker to send nothing.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace unitconsole {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& name, const QString& caption, const QStringList& items,
                QWidget* parent = nullptr);

    int ItemIndex() const { return index_; }
    // Chooses an item (-1: none); a change raises Click.
    void SetItemIndex(int index);
    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    QRadioButton* Button(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }
    int Count() const { return static_cast<int>(buttons_.size()); }

signals:
    void Click();

private:
    QStringList items_;
    QButtonGroup* group_;
    QVBoxLayout* layout_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};

} // namespace unitconsole
