#include "statuspanels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace azimark {

TStatusPanels::TStatusPanels(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setMinimumHeight(fontMetrics().height() + 8);
}

void TStatusPanels::SetPanels(std::vector<TStatusPanel> panels) {
    panels_ = std::move(panels);
    update();
}

QRect TStatusPanels::PanelRect(int index) const {
    int x = 0;
    for (int i = 0; i < index && i < static_cast<int>(panels_.size()); ++i)
        x += panels_[static_cast<std::size_t>(i)].Width + 2;
    const int w = index < static_cast<int>(panels_.size())
                      ? panels_[static_cast<std::size_t>(index)].Width
                      : 0;
    return QRect(x, 1, w, height() - 2);
}

void TStatusPanels::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    for (int i = 0; i < static_cast<int>(panels_.size()); ++i) {
        const TStatusPanel& panel = panels_[static_cast<std::size_t>(i)];
        const QRect r = PanelRect(i);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = r;
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &canvas, this);
        const QRect inside = r.adjusted(1, 1, -1, -1);
        canvas.save();
        canvas.setClipRect(inside);
        if (panel.OwnerDraw && OnDrawPanel)
            OnDrawPanel(canvas, i, inside);
        else
            canvas.drawText(inside.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                            panel.Text);
        canvas.restore();
    }
}

} // namespace azimark
