// Long titles: a graph settings file may carry an axis title or a graph
// title of any length, and the graph shortens it to the room it has.
// "Fitted" times the shortening of one title alone; "Render" a whole render
// of a graph whose settings file gave both axis titles and the title that
// length. Both stay linear in the length of the text (10,000 characters
// took 17 s, 30,000 167 s and 100,000 about half an hour when every
// shortening tried measured the whole text again).
#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QPainter>

#include "graph/grcontext.h"
#include "graph/grlayout.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsettingsfile.h"
#include "graph/grsymbols.h"
#include "graphbench.h"

using namespace stelk;

namespace {

// Words as a title has them, repeated to the length asked for.
QString longtitle(int length) {
    const QString words = QStringLiteral("Relative abundance of planktonic foraminifera in core GeoB 1023 ");
    QString t;
    t.reserve(length);
    while (t.size() < length) t += words;
    t.truncate(length);
    return t.trimmed();
}

void BM_FittedTitle(benchmark::State& state) {
    const QString title = longtitle(static_cast<int>(state.range(0)));
    QImage bitmap(640, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&bitmap);
    const QFontMetricsF fm(canvas.font(), canvas.device());
    QString shown;
    for (auto _ : state) {
        shown = fittedtext(fm, title, 560);
        benchmark::DoNotOptimize(shown.data());
    }
    if (shown.isEmpty() || fm.horizontalAdvance(shown) > 560) state.SkipWithError("not shortened to its room");
}
BENCHMARK(BM_FittedTitle)->Arg(10000)->Arg(30000)->Arg(100000)->ArgNames({"chars"})->Unit(benchmark::kMillisecond);

void BM_RenderWithLongTitles(benchmark::State& state) {
    QImage bitmap(640, 480, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    for (int i = 0; i < 20; ++i) adddot(*g, i, (i * 7) % 11, 1, 0xFF0000FFu);
    autoscale(*g, true, true);
    // The titles come in through a settings file, as the user's would.
    Tgraphsettings s = graphsettingsof(*g, 480, 640);
    s.title = s.xlabeltext = s.ylabeltext = longtitle(static_cast<int>(state.range(0)));
    applygraphsettings(*g, readgraphsettings(writegraphsettings(s)));
    for (auto _ : state) benchmark::DoNotOptimize(drawgraph(*g));
    freegraph(g);
}
BENCHMARK(BM_RenderWithLongTitles)->Arg(10000)->Arg(30000)->Arg(100000)->ArgNames({"chars"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
