#pragma once
// Colour reduction for 8-bit map files. A picture with at most the allowed
// number of colours keeps them exactly; otherwise a median cut over a 5-bit
// per channel histogram chooses the palette (each entry the count-weighted
// mean of the colours in its box, so large flat areas such as water and land
// keep their true colour) and every pixel takes its nearest palette entry.
// No dithering: map pictures are lines, lettering and flat fills, which
// error diffusion would speckle.
#include <QImage>
#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

namespace geo {

// At most maxColours entries (1..256).
QList<QRgb> choosePalette(const QImage& picture, int maxColours = 256);

// The same palette chosen from a picture seen a strip of rows at a time.
class PaletteChooser {
public:
    explicit PaletteChooser(int maxColours = 256);
    ~PaletteChooser();
    void add(const QImage& strip);
    QList<QRgb> palette() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Nearest palette entry of a colour (alpha ignored). Exact for colours of the
// palette; others are looked up by a 6-bit per channel table filled on demand.
class PaletteMapper {
public:
    explicit PaletteMapper(QList<QRgb> palette);
    uint8_t index(QRgb colour);
    const QList<QRgb>& palette() const { return palette_; }

private:
    uint8_t nearest(int r, int g, int b) const;

    QList<QRgb> palette_;
    std::vector<uint16_t> table_; // 2^18 cells, 0xFFFF = not yet known
    QRgb lastColour_ = 0;
    int lastIndex_ = -1;
    // Exact colours of a small palette, sorted for binary search.
    std::vector<std::pair<QRgb, uint8_t>> exact_;
};

} // namespace geo
