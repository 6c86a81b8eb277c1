#pragma once
// The table a log is shown in: column titles in a header, one text line per
// row, scrolled by whole rows. It draws only the rows in view and keeps
// nothing per row itself, so a log of millions of lines costs the table
// model's few bytes per hundred rows and no more (a general item view keeps
// a record for every row it has been told of).
#include <QAbstractScrollArea>

#include <functional>

class QAbstractItemModel;
class QHeaderView;

namespace viewer {

class TLogGrid : public QAbstractScrollArea {
public:
    explicit TLogGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    QHeaderView* horizontalHeader() const { return header_; }

    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    int rowHeight() const;

    // The first row in view, and how many rows the viewport holds.
    int topRow() const;
    int visibleRows() const;
    void scrollToTop();
    void scrollToBottom();

    // Called for every cell drawn (row, column), after it is drawn.
    std::function<void(int, int)> onDrawCell;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateGeometries();

    QAbstractItemModel* model_ = nullptr;
    QHeaderView* header_ = nullptr;
};

} // namespace viewer
