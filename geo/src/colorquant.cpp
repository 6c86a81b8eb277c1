#include "geo/colorquant.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace geo {
namespace {

constexpr int kBins = 32 * 32 * 32;

int binOf(QRgb c) {
    return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3);
}

struct Histogram {
    std::vector<uint64_t> count = std::vector<uint64_t>(kBins);
    std::vector<std::array<uint64_t, 3>> sum = std::vector<std::array<uint64_t, 3>>(kBins);
};

struct Box {
    std::array<int, 3> lo{}, hi{}; // inclusive, 5-bit units
    uint64_t count = 0;
};

uint64_t countAt(const Histogram& h, int r, int g, int b) {
    return h.count[r << 10 | g << 5 | b];
}

void shrink(const Histogram& h, Box& box) {
    std::array<int, 3> lo{31, 31, 31}, hi{0, 0, 0};
    box.count = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const uint64_t n = countAt(h, r, g, b);
                if (!n)
                    continue;
                box.count += n;
                const int c[3] = {r, g, b};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], c[k]);
                    hi[k] = std::max(hi[k], c[k]);
                }
            }
    if (box.count) {
        box.lo = lo;
        box.hi = hi;
    }
}

// Splits along the longest side at the count median; false if it cannot.
bool split(const Histogram& h, Box& box, Box& other) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis])
            axis = k;
    if (box.hi[axis] == box.lo[axis])
        return false;
    std::vector<uint64_t> slice(32);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const int c[3] = {r, g, b};
                slice[c[axis]] += countAt(h, r, g, b);
            }
    uint64_t acc = 0;
    int cut = box.lo[axis];
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
        acc += slice[v];
        cut = v;
        if (acc * 2 >= box.count)
            break;
    }
    other = box;
    box.hi[axis] = cut;
    other.lo[axis] = cut + 1;
    shrink(h, box);
    shrink(h, other);
    return true;
}

QRgb meanOf(const Histogram& h, const Box& box) {
    uint64_t n = 0, s[3] = {0, 0, 0};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const int i = r << 10 | g << 5 | b;
                n += h.count[i];
                for (int k = 0; k < 3; ++k)
                    s[k] += h.sum[i][k];
            }
    if (!n)
        return qRgb(0, 0, 0);
    return qRgb(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n));
}

// Calls f(QRgb) for every pixel, a slice of rows at a time.
template <class F> void forEachPixel(const QImage& picture, F&& f) {
    const int slice = 64;
    for (int y0 = 0; y0 < picture.height(); y0 += slice) {
        const int rows = std::min(slice, picture.height() - y0);
        const QImage part =
            picture.copy(0, y0, picture.width(), rows).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            for (int x = 0; x < part.width(); ++x)
                f(line[x] | 0xFF000000u);
        }
    }
}

} // namespace

struct PaletteChooser::State {
    int maxColours = 256;
    std::unordered_set<QRgb> distinct;
    bool tooMany = false, any = false;
    QRgb last = 0;
    bool haveLast = false;
    Histogram h;
};

PaletteChooser::PaletteChooser(int maxColours) : s_(std::make_unique<State>()) {
    s_->maxColours = std::clamp(maxColours, 1, 256);
}
PaletteChooser::~PaletteChooser() = default;

void PaletteChooser::add(const QImage& strip) {
    State& s = *s_;
    if (!strip.isNull())
        s.any = true;
    forEachPixel(strip, [&](QRgb c) {
        const int bin = binOf(c);
        ++s.h.count[bin];
        s.h.sum[bin][0] += qRed(c);
        s.h.sum[bin][1] += qGreen(c);
        s.h.sum[bin][2] += qBlue(c);
        if (s.tooMany || (s.haveLast && c == s.last))
            return;
        s.last = c;
        s.haveLast = true;
        s.distinct.insert(c);
        if (static_cast<int>(s.distinct.size()) > s.maxColours)
            s.tooMany = true;
    });
}

QList<QRgb> choosePalette(const QImage& picture, int maxColours) {
    PaletteChooser chooser(maxColours);
    chooser.add(picture);
    return chooser.palette();
}

QList<QRgb> PaletteChooser::palette() const {
    const int maxColours = s_->maxColours;
    const Histogram& h = s_->h;
    if (!s_->any)
        return {qRgb(0, 0, 0)};
    // Exact colours when there are few enough.
    if (!s_->tooMany) {
        QList<QRgb> exact(s_->distinct.begin(), s_->distinct.end());
        std::sort(exact.begin(), exact.end());
        return exact;
    }

    std::vector<Box> boxes(1);
    boxes[0].hi = {31, 31, 31};
    shrink(h, boxes[0]);
    while (static_cast<int>(boxes.size()) < maxColours) {
        // The box with the most pixels times its longest side goes next.
        int best = -1;
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            const uint64_t score = b.count * static_cast<uint64_t>(side);
            if (side > 0 && score > bestScore) {
                bestScore = score;
                best = static_cast<int>(i);
            }
        }
        if (best < 0)
            break;
        Box other;
        if (!split(h, boxes[best], other))
            break;
        boxes.push_back(other);
    }
    QList<QRgb> palette;
    for (const Box& b : boxes)
        if (b.count)
            palette.push_back(meanOf(h, b));
    if (palette.isEmpty())
        palette.push_back(qRgb(0, 0, 0));
    return palette;
}

PaletteMapper::PaletteMapper(QList<QRgb> palette) : palette_(std::move(palette)) {
    if (palette_.isEmpty())
        palette_.push_back(qRgb(0, 0, 0));
    if (palette_.size() > 256)
        palette_.resize(256);
    for (int i = 0; i < palette_.size(); ++i)
        exact_.emplace_back(palette_[i] | 0xFF000000u, static_cast<uint8_t>(i));
    std::sort(exact_.begin(), exact_.end());
}

uint8_t PaletteMapper::nearest(int r, int g, int b) const {
    int best = 0;
    int bestDist = INT32_MAX;
    for (int i = 0; i < palette_.size(); ++i) {
        const int dr = qRed(palette_[i]) - r, dg = qGreen(palette_[i]) - g,
                  db = qBlue(palette_[i]) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t PaletteMapper::index(QRgb colour) {
    colour |= 0xFF000000u;
    if (lastIndex_ >= 0 && colour == lastColour_)
        return static_cast<uint8_t>(lastIndex_);
    int result;
    auto it = std::lower_bound(exact_.begin(), exact_.end(), std::make_pair(colour, uint8_t(0)));
    if (it != exact_.end() && it->first == colour) {
        result = it->second;
    } else {
        if (table_.empty())
            table_.assign(1u << 18, 0xFFFF);
        const int r = qRed(colour) >> 2, g = qGreen(colour) >> 2, b = qBlue(colour) >> 2;
        uint16_t& cell = table_[static_cast<size_t>(r << 12 | g << 6 | b)];
        if (cell == 0xFFFF)
            cell = nearest(r << 2 | 2, g << 2 | 2, b << 2 | 2);
        result = cell;
    }
    lastColour_ = colour;
    lastIndex_ = result;
    return static_cast<uint8_t>(result);
}

} // namespace geo
