#include "viewer/loggrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace viewer {
namespace {

// The column titles alone, for the header: a header given the whole model
// would follow every row inserted into it, and keep a little for each.
class ColumnTitles : public QAbstractTableModel {
public:
    explicit ColumnTitles(QObject* parent) : QAbstractTableModel(parent) {}
    void setSource(QAbstractItemModel* source) {
        beginResetModel();
        source_ = source;
        endResetModel();
    }
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& parent) const override {
        return source_ && !parent.isValid() ? source_->columnCount() : 0;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        return source_ ? source_->headerData(section, o, role) : QVariant();
    }

private:
    QAbstractItemModel* source_ = nullptr;
};

} // namespace

TLogGrid::TLogGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setSectionsClickable(false);
    header_->setHighlightSections(false);
    header_->setStretchLastSection(false);
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    verticalScrollBar()->setSingleStep(1);
    setFocusPolicy(Qt::StrongFocus);
}

void TLogGrid::setModel(QAbstractItemModel* model) {
    model_ = model;
    auto* titles = new ColumnTitles(this);
    titles->setSource(model);
    header_->setModel(titles);
    auto changed = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { viewport()->update(); });
    updateGeometries();
}

void TLogGrid::setColumnWidth(int column, int width) {
    header_->resizeSection(column, width);
}

int TLogGrid::columnWidth(int column) const {
    return header_->sectionSize(column);
}

int TLogGrid::rowHeight() const {
    return fontMetrics().height() + 6;
}

int TLogGrid::topRow() const {
    return verticalScrollBar()->value();
}

int TLogGrid::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight());
}

void TLogGrid::scrollToTop() {
    verticalScrollBar()->setValue(0);
}

void TLogGrid::scrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogGrid::updateGeometries() {
    const int headerHeight = header_->sizeHint().height();
    if (viewportMargins().top() != headerHeight)
        setViewportMargins(0, headerHeight, 0, 0);
    const QRect vg = viewport()->geometry();
    header_->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
    const int rows = model_ ? model_->rowCount() : 0;
    const int visible = visibleRows();
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - vg.width()));
    horizontalScrollBar()->setPageStep(vg.width());
    horizontalScrollBar()->setSingleStep(20);
}

void TLogGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateGeometries();
}

void TLogGrid::scrollContentsBy(int dx, int /*dy*/) {
    if (dx != 0)
        header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void TLogGrid::keyPressEvent(QKeyEvent* e) {
    QScrollBar* bar = verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TLogGrid::paintEvent(QPaintEvent* /*e*/) {
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(area, palette().base());
    if (!model_)
        return;
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    const int h = rowHeight();
    const int first = topRow();
    const int last = std::min(rows - 1, first + area.height() / h);
    const QColor gridColour = palette().color(QPalette::Mid);
    p.setPen(palette().color(QPalette::Text));
    for (int r = first; r <= last; ++r) {
        const int y = (r - first) * h;
        for (int c = 0; c < columns; ++c) {
            const int x = header_->sectionViewportPosition(c);
            const int w = header_->sectionSize(c);
            if (x + w < 0 || x > area.width())
                continue;
            const QRect cell(x, y, w, h);
            const QString text = model_->index(r, c).data().toString();
            if (!text.isEmpty()) {
                p.setPen(palette().color(QPalette::Text));
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           fontMetrics().elidedText(text, Qt::ElideRight, w - 6));
            }
            p.setPen(gridColour);
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            if (onDrawCell)
                onDrawCell(r, c);
        }
    }
}

} // namespace viewer
