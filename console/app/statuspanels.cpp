#include "statuspanels.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace azimark {

namespace {
double RelativeLuminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Below this the text is hard to read (the guidelines' figure for large or bold text).
constexpr double kReadableContrast = 3.0;
} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void DrawReadableText(QPainter& canvas, const QRect& rect, const QStaticText& text,
                      const QColor& ink, const QColor& ground) {
    // Centred as drawText centres it.
    const QSizeF size = text.size();
    const QPointF at(rect.x() + (rect.width() - size.width()) / 2,
                     rect.y() + (rect.height() - size.height()) / 2);
    if (!text.text().isEmpty() && ContrastRatio(ink, ground) < kReadableContrast) {
        const QColor light(0xF4, 0xF4, 0xF4), dark(0x1C, 0x1C, 0x1C);
        const QColor chip = ContrastRatio(ink, light) >= ContrastRatio(ink, dark) ? light : dark;
        const QRect box = QRectF(at, size).toAlignedRect().adjusted(-3, 0, 3, 0) & rect;
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(chip);
        canvas.drawRoundedRect(box, 3, 3);
        canvas.restore();
    }
    canvas.setPen(ink);
    canvas.drawStaticText(at, text);
}

TStatusPanels::TStatusPanels(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setMinimumHeight(fontMetrics().height() + 8);
    pendingTimer_.setSingleShot(true);
    connect(&pendingTimer_, &QTimer::timeout, this, [this] {
        update(pending_);
        pending_ = QRegion();
    });
}

void TStatusPanels::UpdatePanel(int index) {
    pending_ += PanelRect(index);
    if (!pendingTimer_.isActive())
        pendingTimer_.start(kPanelRepaintMs);
}

void TStatusPanels::SetPanels(std::vector<TStatusPanel> panels) {
    panels_ = std::move(panels);
    pendingTimer_.stop();
    pending_ = QRegion();
    update();
}

const QStaticText& TStatusPanels::LaidOutText(const QString& text, const QFont& font) {
    TextKey key{text, font};
    if (auto it = laidOut_.find(key); it != laidOut_.end())
        return it->second;
    if (laidOut_.size() >= kLaidOutTextsKept)
        laidOut_.clear(); // bounded: the texts in use come back at their next drawing
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return laidOut_.emplace(std::move(key), std::move(laid)).first->second;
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

void TStatusPanels::paintEvent(QPaintEvent* event) {
    QPainter canvas(this);
    // Only the panels in the area to repaint: a new bearing repaints its site's panel alone,
    // and a bar of hundreds of sites is not drawn again for each of them.
    const QRegion& area = event->region();
    int x = 0;
    for (int i = 0; i < static_cast<int>(panels_.size()); ++i) {
        const TStatusPanel& panel = panels_[static_cast<std::size_t>(i)];
        const QRect r(x, 1, panel.Width, height() - 2);
        x += panel.Width + 2;
        if (!area.intersects(r))
            continue;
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
