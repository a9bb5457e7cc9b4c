#include "graph/grexport.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <gif_lib.h>
#include <memory>
#include <vector>

#include "graph/grrender.h"
#include "graph/grrenderstep.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

// The share of an export's progress its render takes; writing the file
// takes the rest.
constexpr double rendershare = 0.9;

// Writes the bytes in pieces of a megabyte, telling how far it is
// between them (a Stop there ends the writing, and the file is then not
// replaced): a file of a hundred megabytes takes a second or more to write.
bool writepieces(QSaveFile& file, const QByteArray& bytes) {
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype n = std::min(piece, bytes.size() - at);
        if (file.write(bytes.constData() + at, n) != n) return false;
        reportprogress(static_cast<double>(at + n) / static_cast<double>(bytes.size()));
    }
    return true;
}

}  // namespace

bool exportgraphfile(grcontext& g, const QString& filename, graphfiletype type) {
    grtextfile& target = type == graphfiletype::Svg ? g.svgfile : g.pdffile;
    bool& flag = type == graphfiletype::Svg ? g.svg : g.pdf;
    // The graph writes no file once the export has ended, on every way out.
    struct ending {
        bool& flag;
        grtextfile& target;
        ~ending() {
            flag = false;
            target.clear();
        }
    } end{flag, target};
    target.clear();
    bool drawn = false;
    enum class failure { none, create, write } failed = failure::none;
    QString reason;
    try {
        // A graph of many thousands of points takes seconds to write: it
        // shows how far it is, by the points and segments written and then
        // by the bytes stored, and Stop leaves the file as it was.
        const TWorkProgress progress(QApplication::activeWindow(), "Saving " + QFileInfo(filename).fileName());
        QByteArray bytes;
        {
            const TProgressPart rendering(0, rendershare);
            flag = true;
            const grrenderwatch watch(g);
            drawn = drawgraph(g);
            flag = false;
            bytes = target.bytes();
            target.clear();
        }
        if (drawn) {
            const TProgressPart writing(rendershare, 1);
            QSaveFile file(filename);
            if (!file.open(QIODevice::WriteOnly)) {
                failed = failure::create;
                reason = file.errorString();
            } else if (!writepieces(file, bytes) || !file.commit()) {
                failed = failure::write;
                reason = file.errorString();
            }
        }
    } catch (const ComputationStopped&) {
        return false;
    }
    if (!drawn) {
        showError(QStringLiteral("The graph cannot be saved: its range is empty or reversed, or its margins are wider "
                                 "than the graph."));
        return false;
    }
    if (failed == failure::create) {
        showError(QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(filename).absoluteFilePath(), reason));
        return false;
    }
    if (failed == failure::write) {
        showError(QStringLiteral("Cannot write file \"%1\". %2").arg(QFileInfo(filename).absoluteFilePath(), reason));
        return false;
    }
    return true;
}

namespace {

// ---- GIF: palette and encoding -----------------------------------------------------

using TPalette = std::vector<QRgb>;

// The colours of the picture when there are at most 256 of them.
bool exactpalette(const QImage& img, TPalette& palette, QHash<QRgb, int>& index) {
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x] | 0xFF000000u;
            if (index.contains(c)) continue;
            if (palette.size() == 256) return false;
            index.insert(c, static_cast<int>(palette.size()));
            palette.push_back(c);
        }
    }
    return true;
}

// Median cut (Heckbert 1982) over a histogram of 5 bits per channel: the box
// of colours with the largest spread, weighted by its pixels, is halved at
// the median of its longest side until there are 256 boxes; each box's
// colour is the mean of the pixels in it.
class Tmediancut {
public:
    explicit Tmediancut(const QImage& img) {
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = line[x];
                Tbin& b = bins_[binof(qRed(c) >> 3, qGreen(c) >> 3, qBlue(c) >> 3)];
                ++b.n;
                b.r += qRed(c);
                b.g += qGreen(c);
                b.b += qBlue(c);
            }
        }
    }

    TPalette palette(std::size_t colours) {
        std::vector<Tbox> boxes{shrink({{0, 0, 0}, {31, 31, 31}, 0})};
        while (boxes.size() < colours) {
            std::size_t best = boxes.size();
            double bestscore = 0;
            for (std::size_t k = 0; k < boxes.size(); ++k) {
                const Tbox& b = boxes[k];
                const int side = longestside(b);
                const double score = static_cast<double>(b.n) * (b.hi[side] - b.lo[side]);
                if (score > bestscore) {
                    bestscore = score;
                    best = k;
                }
            }
            if (best == boxes.size()) break;  // every box is one bin
            Tbox low, high;
            split(boxes[best], low, high);
            boxes[best] = low;
            boxes.push_back(high);
        }
        TPalette out;
        for (const Tbox& b : boxes) {
            double n = 0, r = 0, g = 0, bl = 0;
            visit(b, [&](const Tbin& bin) {
                n += static_cast<double>(bin.n);
                r += static_cast<double>(bin.r);
                g += static_cast<double>(bin.g);
                bl += static_cast<double>(bin.b);
            });
            if (n > 0) out.push_back(qRgb(static_cast<int>(std::lround(r / n)), static_cast<int>(std::lround(g / n)),
                                          static_cast<int>(std::lround(bl / n))));
        }
        return out;
    }

private:
    struct Tbin {
        long long n = 0, r = 0, g = 0, b = 0;
    };
    struct Tbox {
        std::array<int, 3> lo, hi;
        long long n;
    };
    static int binof(int r, int g, int b) { return (r << 10) | (g << 5) | b; }
    static int longestside(const Tbox& b) {
        int side = 0;
        for (int k = 1; k < 3; ++k)
            if (b.hi[k] - b.lo[k] > b.hi[side] - b.lo[side]) side = k;
        return side;
    }
    template <class F>
    void visit(const Tbox& b, F f) const {
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) f(bins_[binof(r, g, bl)]);
    }
    // The box narrowed to the bins that hold pixels, with its count.
    Tbox shrink(Tbox b) const {
        Tbox out{{31, 31, 31}, {0, 0, 0}, 0};
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    const long long n = bins_[binof(r, g, bl)].n;
                    if (n == 0) continue;
                    out.n += n;
                    const int at[3] = {r, g, bl};
                    for (int k = 0; k < 3; ++k) {
                        out.lo[k] = std::min(out.lo[k], at[k]);
                        out.hi[k] = std::max(out.hi[k], at[k]);
                    }
                }
        return out;
    }
    void split(const Tbox& b, Tbox& low, Tbox& high) const {
        const int side = longestside(b);
        std::array<long long, 32> counts{};
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    const int at[3] = {r, g, bl};
                    counts[static_cast<std::size_t>(at[side])] += bins_[binof(r, g, bl)].n;
                }
        // The last plane of the lower half: where half the pixels are
        // reached, but never the box's last plane, so both halves hold some.
        long long sum = 0;
        int cut = b.lo[side];
        for (int v = b.lo[side]; v < b.hi[side]; ++v) {
            sum += counts[static_cast<std::size_t>(v)];
            cut = v;
            if (2 * sum >= b.n) break;
        }
        low = b;
        high = b;
        low.hi[side] = cut;
        high.lo[side] = cut + 1;
        low = shrink(low);
        high = shrink(high);
    }
    std::vector<Tbin> bins_ = std::vector<Tbin>(32 * 32 * 32);
};

// Indexes of the pixels in a palette of more colours than a GIF holds:
// Floyd-Steinberg error diffusion spreads what each pixel misses over its
// neighbours, so areas keep their mean colour and gradients do not band.
std::vector<GifPixelType> dithered(const QImage& img, const TPalette& palette) {
    const int w = img.width(), h = img.height();
    // The nearest palette entry of a colour, at 6 bits per channel, found
    // once for each colour met.
    std::vector<short> nearest(64 * 64 * 64, -1);
    auto lookup = [&](int r, int g, int b) {
        short& slot = nearest[static_cast<std::size_t>(((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2))];
        if (slot < 0) {
            long best = -1;
            for (std::size_t k = 0; k < palette.size(); ++k) {
                const long dr = qRed(palette[k]) - r, dg = qGreen(palette[k]) - g, db = qBlue(palette[k]) - b;
                const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (best < 0 || d < best) {
                    best = d;
                    slot = static_cast<short>(k);
                }
            }
        }
        return slot;
    };
    std::vector<GifPixelType> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<std::array<float, 3>> here(static_cast<std::size_t>(w) + 2), below(static_cast<std::size_t>(w) + 2);
    for (int y = 0; y < h; ++y) {
        std::fill(below.begin(), below.end(), std::array<float, 3>{0, 0, 0});
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) + 1;
            const float want[3] = {qRed(line[x]) + here[i][0], qGreen(line[x]) + here[i][1], qBlue(line[x]) + here[i][2]};
            int v[3];
            for (int k = 0; k < 3; ++k) v[k] = std::clamp(static_cast<int>(std::lround(want[k])), 0, 255);
            const short k = lookup(v[0], v[1], v[2]);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<GifPixelType>(k);
            const int got[3] = {qRed(palette[static_cast<std::size_t>(k)]), qGreen(palette[static_cast<std::size_t>(k)]),
                                qBlue(palette[static_cast<std::size_t>(k)])};
            for (int c = 0; c < 3; ++c) {
                const float e = want[c] - static_cast<float>(got[c]);
                here[i + 1][c] += e * 7 / 16;
                below[i - 1][c] += e * 3 / 16;
                below[i][c] += e * 5 / 16;
                below[i + 1][c] += e * 1 / 16;
            }
        }
        std::swap(here, below);
    }
    return out;
}

int appendgifbytes(GifFileType* gif, const GifByteType* bytes, int n) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
    return n;
}

struct Tgifmapfree {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};

}  // namespace

QByteArray gifbytes(const QImage& picture) {
    if (picture.isNull() || picture.width() > 65535 || picture.height() > 65535) return QByteArray();
    QImage img(picture.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.drawImage(0, 0, picture);
    }
    TPalette palette;
    QHash<QRgb, int> index;
    std::vector<GifPixelType> pixels;
    const int w = img.width(), h = img.height();
    if (exactpalette(img, palette, index)) {
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                    static_cast<GifPixelType>(index.value(line[x] | 0xFF000000u));
        }
    } else {
        palette = Tmediancut(img).palette(256);
        pixels = dithered(img, palette);
    }
    // A GIF colour table has a power of two entries; the rest stay black.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
    std::vector<GifColorType> colours(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
    for (std::size_t k = 0; k < palette.size(); ++k)
        colours[k] = GifColorType{static_cast<GifByteType>(qRed(palette[k])), static_cast<GifByteType>(qGreen(palette[k])),
                                  static_cast<GifByteType>(qBlue(palette[k]))};
    const std::unique_ptr<ColorMapObject, Tgifmapfree> map(GifMakeMapObject(1 << bits, colours.data()));
    if (!map) return QByteArray();

    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendgifbytes, &error);
    if (!gif) return QByteArray();
    bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map.get()) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w) == GIF_OK;
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? bytes : QByteArray();
}

}  // namespace stelk
