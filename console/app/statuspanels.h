#pragma once
// The main window's status bar: a row of panels of fixed width with a lowered bevel, each
// either plain (its text drawn left-aligned) or owner-drawn (the window's StatusBarDrawPanel
// draws it). In Off mode there is one plain panel; Run rebuilds the row with one owner-drawn
// panel per enabled site and the message panel.
#include <QFont>
#include <QRegion>
#include <QStaticText>
#include <QStatusBar>
#include <QTimer>

class QPainter;

#include <functional>
#include <unordered_map>
#include <vector>

namespace azimark {

// The contrast of two colours as the accessibility guidelines measure it: 1 (the same) to 21
// (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// Text in its own colour, centred in the rectangle, kept readable on the panel's background:
// when the two are too close (a dark site colour under a dark desktop theme, yellow on a light
// one) a light or dark chip, whichever shows the colour better, goes behind the text. The text
// is laid out in the canvas's font.
void DrawReadableText(QPainter& canvas, const QRect& rect, const QStaticText& text,
                      const QColor& ink, const QColor& ground);

struct TStatusPanel {
    int Width = 50;
    QString Text;
    bool OwnerDraw = false;
};

class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget* parent = nullptr);

    std::vector<TStatusPanel>& Panels() { return panels_; }
    const std::vector<TStatusPanel>& Panels() const { return panels_; }
    void SetPanels(std::vector<TStatusPanel> panels);
    // The panel's rectangle inside the bar.
    QRect PanelRect(int index) const;
    // The panel is to be repainted: within kPanelRepaintMs, together with every panel changed
    // meanwhile (a network of hundreds of sites changes hundreds of panels a second).
    void UpdatePanel(int index);
    static constexpr int kPanelRepaintMs = 100;

    // Draws one owner-drawn panel; the rectangle is inside its bevel.
    std::function<void(QPainter& canvas, int index, const QRect& rect)> OnDrawPanel;

    // The text laid out in `font`, kept for the next time: a panel shows a few texts again
    // and again (a site's bearing and signal), and laying them out afresh is most of what
    // drawing a panel costs. Valid until the next call.
    const QStaticText& LaidOutText(const QString& text, const QFont& font);
    static constexpr std::size_t kLaidOutTextsKept = 4096;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TStatusPanel> panels_;
    QRegion pending_;
    QTimer pendingTimer_;

    struct TextKey {
        QString text;
        QFont font;
        bool operator==(const TextKey&) const = default;
    };
    struct TextKeyHash {
        std::size_t operator()(const TextKey& k) const { return qHash(k.text, qHash(k.font)); }
    };
    std::unordered_map<TextKey, QStaticText, TextKeyHash> laidOut_;
};

} // namespace azimark
