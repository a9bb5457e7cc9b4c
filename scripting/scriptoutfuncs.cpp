// The script functions that write text, draw and fill the table of the
// script output window.
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

#include "graph/grsymbols.h"
#include "platform/eventloop.h"
#include "scripting/scriptUnit.h"
#include "scripting/scriptarrays.h"
#include "scripting/scriptoutputUnit.h"

namespace stelk {

using namespace scriptarrays;

namespace {

// The colour codes 0 .. 7 (black, red, blue, green, purple, yellow, gray,
// brown); any other code is black.
TColor inttocolor(int col) {
    static const TColor colours[] = {0xFF000000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF008000u,
                                     0xFF800080u, 0xFFFFFF00u, 0xFF808080u, 0xFFA52A2Au};
    return col >= 0 && col < 8 ? colours[col] : colours[0];
}

TscriptoutputForm& out() {
    if (!scriptoutputForm) throw TscriptError(QStringLiteral("The script output window is not open"));
    return *scriptoutputForm;
}

}  // namespace

void TscriptForm::textoutProc(TscriptCall& vm) {
    const TscriptValue& v = vm.arg(0);
    if (!v.isarray()) {
        out().appendline(scripttostring(v));
        return;
    }
    const TscriptArray& a = v.arrayvalue();
    QStringList lines;
    if (a.dims() == 1) {
        for (std::int64_t i = 1; i <= a.hi[0]; ++i) lines << scripttostring(a.at(i));
    } else if (a.dims() == 2) {
        for (std::int64_t i = 1; i <= a.hi[0]; ++i) {
            QString line;
            for (std::int64_t j = 1; j <= a.hi[1]; ++j) line += scripttostring(a.at(i, j)) + QLatin1Char('\t');
            lines << line;
        }
    } else {
        throw TscriptError(QStringLiteral("textout writes arrays of one or two dimensions"));
    }
    if (!lines.isEmpty()) out().appendline(lines.join(QLatin1Char('\n')));
}

void TscriptForm::cleartextProc(TscriptCall&) { out().cleartext(); }

void TscriptForm::sleepProc(TscriptCall& vm) {
    const int ms = vm.argint(0);
    if (ms < 0) throw TscriptError(QStringLiteral("Range check error: sleep of %1 ms").arg(ms));
    // The wait goes in short slices: the windows repaint meanwhile, and a
    // stopped script does not sleep on.
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        checkstop();
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 20)));
        letEventLoopRun();
    }
    checkstop();
}

void TscriptForm::cleargraphicProc(TscriptCall&) { out().cleargraphic(); }

void TscriptForm::redrawProc(TscriptCall&) { out().redrawgraphic(); }

void TscriptForm::savegraphicProc(TscriptCall& vm) { out().savegraphic(vm.argstring(0)); }

void TscriptForm::setaxesProc(TscriptCall& vm) {
    out().setaxes(vm.argfloat(0), vm.argfloat(1), vm.argfloat(2), vm.argfloat(3));
}

void TscriptForm::drawlineProc(TscriptCall& vm) {
    out().drawline(vm.argfloat(0), vm.argfloat(1), vm.argfloat(2), vm.argfloat(3), inttocolor(vm.argint(4)));
}

void TscriptForm::drawpolylineProc(TscriptCall& vm) {
    const TarrayD x = readvector(vm.arg(0)), y = readvector(vm.arg(1));
    const TColor c = inttocolor(vm.argint(2));
    for (std::size_t i = 1; i + 1 < x.length(); ++i) out().drawline(x[i], y[i], x[i + 1], y[i + 1], c);
}

void TscriptForm::drawtextProc(TscriptCall& vm) {
    out().drawtext(vm.argfloat(0), vm.argfloat(1), vm.argstring(2), inttocolor(vm.argint(3)));
}

void TscriptForm::drawpointsProc(TscriptCall& vm) {
    out().drawpoints(readpoints(vm.arg(0)), readpoints(vm.arg(1)), inttocolor(vm.argint(2)));
}

void TscriptForm::drawconvexhullProc(TscriptCall& vm) {
    out().drawconvexhull(readvector(vm.arg(0)), readvector(vm.arg(1)), inttocolor(vm.argint(2)));
}

void TscriptForm::drawsymbolsProc(TscriptCall& vm) {
    out().drawsymbols(readpoints(vm.arg(0)), readpoints(vm.arg(1)), inttocolor(vm.argint(2)), symbolname(vm.argint(3)));
}

void TscriptForm::drawmatrixProc(TscriptCall& vm) {
    const TarrayDD a = readmatrix(vm.arg(0));
    out().drawmatrix(a, static_cast<int>(a.rows()), static_cast<int>(a.cols()), vm.argbool(1));
}

void TscriptForm::drawhistogramProc(TscriptCall& vm) {
    out().drawhistogram(readvector(vm.arg(0)), vm.argint(1), inttocolor(vm.argint(2)), vm.argbool(3));
}

void TscriptForm::drawbarsProc(TscriptCall& vm) { out().drawbars(readvector(vm.arg(0)), inttocolor(vm.argint(1))); }

void TscriptForm::drawboxplotProc(TscriptCall& vm) {
    out().drawboxplot(readvector(vm.arg(0)), vm.argint(1), vm.argbool(2));
}

void TscriptForm::drawroseProc(TscriptCall& vm) {
    out().drawrose(readvector(vm.arg(0)), vm.argint(1), vm.argbool(2), vm.argbool(3));
}

void TscriptForm::drawellipseProc(TscriptCall& vm) {
    out().drawellipse(vm.argfloat(0), vm.argfloat(1), vm.argfloat(2), vm.argfloat(3), vm.argfloat(4),
                      inttocolor(vm.argint(5)));
}

void TscriptForm::drawrectangleProc(TscriptCall& vm) {
    out().drawrectangle(vm.argfloat(0), vm.argfloat(1), vm.argfloat(2), vm.argfloat(3), inttocolor(vm.argint(4)));
}

void TscriptForm::tablesizeProc(TscriptCall& vm) { out().tablesize(vm.argint(0), vm.argint(1)); }

void TscriptForm::tableoutProc(TscriptCall& vm) { out().tableout(vm.argint(0), vm.argint(1), vm.argstring(2)); }

}  // namespace stelk
