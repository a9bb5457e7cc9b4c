// Saving and loading the graphics basket: 50 graphs of 10,000 objects each
// (points, lines, texts and polylines), written to a file and read back
// into the basket window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "graph/basketUnit.h"
#include "graph/basketfile.h"
#include "graph/grexportdialog.h"

using namespace stelk;

namespace {

// Builds a reproducible set of graphs and times the trip to disk and back: saving covers encoding
// plus the file write, loading covers the file read, decoding and adding each graph to a basket
// window. Both benchmarks start from the same seeded data and hand the encoder borrowed pointers,
// so the vector that owns the graphs must stay alive until encoding ends.
std::vector<grcontextU> graphs(int count, int objects) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<grcontextU> out;
    for (int k = 0; k < count; ++k) {
        grcontextU g(new grcontext);
        g->name = QStringLiteral("Graph %1").arg(k + 1);
        g->thumbnail = QImage(80, 80, QImage::Format_ARGB32);
        // Each step of k adds 1, 2 and 3 to red, green and blue: k = 49 gives 0xFF316293, so 50
        // graphs never carry into the alpha byte.
        g->thumbnail.fill(0xFF000000u + 0x10203u * static_cast<unsigned>(k));
        g->grobjects.resize(static_cast<std::size_t>(objects));
        for (int i = 0; i < objects; ++i) {
            grobject& o = g->grobjects[static_cast<std::size_t>(i)];
            o.x1 = u(rng), o.y1 = u(rng), o.x2 = u(rng), o.y2 = u(rng);
            // Unsigned wraparound scatters the colours; the mask keeps 24 bits and the alpha stays
            // opaque, so i = 1 gives 0xFF3779B1.
            o.Color = 0xFF000000u | static_cast<TColor>(i * 2654435761u & 0xFFFFFF);
            o.tag = i % 4;
            o.visible = true;
            switch (i % 4) {
                case 0: o.otyp = otype::Dot; break;
                case 1: o.otyp = otype::Line; break;
                case 2:
                    o.otyp = otype::Txt;
                    o.text = QStringLiteral("label %1").arg(i);
                    break;
                default:
                    o.otyp = otype::Polyline;
                    // Braces evaluate the draws left to right, which keeps the points the same
                    // from run to run.
                    o.pointlistx = makepointlist({u(rng), u(rng), u(rng), u(rng)});
                    o.pointlisty = makepointlist({u(rng), u(rng), u(rng), u(rng)});
            }
        }
        out.push_back(std::move(g));
    }
    return out;
}

void BM_basket_save(benchmark::State& state) {
    const std::vector<grcontextU> gs = graphs(50, 10000);
    std::vector<const grcontext*> list;
    for (const grcontextU& g : gs) list.push_back(g.get());
    QTemporaryDir dir;
    const QString path = dir.filePath("basket");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray b = writebasketfile(list);
        writewhole(path, b);
        bytes = b.size();
    }
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_basket_save)->Unit(benchmark::kMillisecond);

void BM_basket_load(benchmark::State& state) {
    std::vector<grcontextU> gs = graphs(50, 10000);
    std::vector<const grcontext*> list;
    for (const grcontextU& g : gs) list.push_back(g.get());
    const QByteArray file = writebasketfile(list);
    // The encoded bytes no longer need the graphs, so they are freed before timing; the pointers
    // in list dangle from here on.
    gs.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath("basket");
    writewhole(path, file);
    for (auto _ : state) {
        // A new window is made in each pass, so its construction and destruction are timed too.
        TbasketForm basket(nullptr);
        QByteArray bytes;
        readwhole(path, bytes);
        std::vector<grcontextU> read;
        readbasketfile(bytes, read);
        for (const grcontextU& g : read) basket.add(*g);
        benchmark::DoNotOptimize(basket.basket.size());
    }
}
BENCHMARK(BM_basket_load)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
