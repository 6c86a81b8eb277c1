#pragma once
// TStateIndicator: a captioned group box holding a column of lamps, one per
// text, of which at most one is lit (red; the others lime). Each lamp is a
// TSimpleIndicator: a 10 x 10 circle 10 pixels from the group's left edge
// and its label 5 pixels to the right of it. The lamps are spread evenly
// over the group's height: with step = height / (lamps + 1), lamp i (from 1)
// has its centre line at step * i.
#include <QGroupBox>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;

namespace unitconsole {

// The circle of a lamp.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent);
    void SetColor(const QColor& c);
    QColor Color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

class TSimpleIndicator {
public:
    TSimpleIndicator(QWidget* group, const QString& text);
    ~TSimpleIndicator();
    TSimpleIndicator(const TSimpleIndicator&) = delete;
    TSimpleIndicator& operator=(const TSimpleIndicator&) = delete;

    void SetState(bool on);
    bool State() const { return on_; }
    // Places the lamp with its centre line at y.
    void Place(int y);
    TShape* Shape() const { return shape_; }
    QLabel* Label() const { return label_; }

    static constexpr int kSize = 10;
    static constexpr int kLeft = 10;
    static constexpr int kGap = 5;

private:
    TShape* shape_;
    QLabel* label_;
    bool on_ = false;
};

class TStateIndicator : public QGroupBox {
    Q_OBJECT
public:
    explicit TStateIndicator(QWidget* parent = nullptr);
    ~TStateIndicator() override;

    int GetCount() const { return static_cast<int>(lamps_.size()); }
    QStringList GetIndicatorList() const { return texts_; }
    void SetIndicatorList(const QStringList& texts);
    void AddIndicator(const QString& text);
    void DoSpacing();
    int ItemIndex() const { return itemIndex_; }
    // Lights one lamp (-1: none). An index past the lamps lights nothing.
    void SetItemIndex(int index);
    const TSimpleIndicator* Indicator(int i) const {
        return lamps_.at(static_cast<std::size_t>(i)).get();
    }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QStringList texts_;
    std::vector<std::unique_ptr<TSimpleIndicator>> lamps_;
    int itemIndex_ = -1;
};

} // namespace unitconsole
