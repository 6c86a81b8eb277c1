#pragma once
// TChannelForm: the channel editor, a modal dialog holding the channel list as text in a grid
// of 100 rows (frequency, name, disabled mark, antenna). The main window fills it before it
// opens and rebuilds the channel list from it after "Ok". The table's rules are TChannelGrid's;
// this form shows them in ChannelGrid.
#include "dialogs/channelgrid.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace dialogs {

class TChannelForm : public QDialog {
    Q_OBJECT
public:
    explicit TChannelForm(QWidget* parent = nullptr);

    // The main window's operations (row i from 0).
    void SetFrequency(int i, double mhz);
    void SetName(int i, const QString& name);
    void SetDisabled(int i, bool on);
    int Count();
    double Frequency(int i);
    QString Name(int i);
    bool Disabled(int i);
    // Every row as the channel list is rebuilt from it.
    std::vector<channels::EditorRow> Rows();
    // Fills the grid from the channel list.
    void Fill(const channels::TChannelControl& list);

    // The table behind the grid, with the grid's edits taken in.
    TChannelGrid& Grid();

    QTableWidget* ChannelGrid = nullptr;
    QPushButton* Button1 = nullptr;   // "Ok"
    QPushButton* ImportBtn = nullptr; // "Cancel"
    QPushButton* Import = nullptr;    // "Import..."

public slots:
    void FormCreate();
    void ChannelGridSelectCell(int row, int col, int previousRow, int previousCol);
    // A row dragged by its number from one place to another.
    void ChannelGridRowMoved(int logicalRow, int from, int to);
    void Button1Click();
    void ImportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChannelGridKeyPress(QKeyEvent* e, bool& handled);
    void ChannelGridKeyDown(QKeyEvent* e, bool& handled);
    void ChannelGridKeyUp(QKeyEvent* e);
    void ReadGrid();
    void ShowGrid();
    void ShowRow(int row);
    QTableWidgetItem* ItemAt(int gridRow, int col);

    TChannelGrid grid_;
    bool navigationKeyDown_ = false;
    bool showing_ = false;
};

} // namespace dialogs
