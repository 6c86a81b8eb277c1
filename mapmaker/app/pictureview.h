#pragma once
// The picture of the map being made, at its own size, with the crosses of the
// fixed points drawn over it. A large picture is shown from its staged file,
// only the part exposed read. The crosses are drawn on the screen only, never
// into the picture, so the picture saved is always the picture imported.
#include "mapmaker/pictureimport.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace mapmaker {

class TPictureView : public QWidget {
public:
    struct Cross {
        QPoint at;
        QColor colour;
    };

    explicit TPictureView(QWidget* parent = nullptr);

    // Shows a picture (the widget sizes itself to it) and removes the crosses.
    void setPicture(QImage picture);
    void setPicture(std::shared_ptr<StagedPicture> picture);
    const QImage& picture() const { return picture_; }
    const std::shared_ptr<StagedPicture>& staged() const { return staged_; }
    QSize pictureSize() const { return staged_ ? staged_->size() : picture_.size(); }
    void addCross(QPoint at, QColor colour);
    void clearCrosses();
    const std::vector<Cross>& crosses() const { return crosses_; }

    // The mouse over the picture, in picture pixels.
    std::function<void(QMouseEvent*)> onMouseDown;
    std::function<void(QMouseEvent*)> onMouseMove;

    QSize sizeHint() const override { return pictureSize(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QImage picture_;
    std::shared_ptr<StagedPicture> staged_;
    QImage scratch_; // the exposed part of a staged picture
    std::vector<Cross> crosses_;
};

} // namespace mapmaker
