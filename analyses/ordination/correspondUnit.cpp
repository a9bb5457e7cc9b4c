#include "analyses/ordination/correspondUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "analyses/ordination/meanfill.h"
#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/analysiscommon.h"
#include "forms/graphFrame.h"
#include "forms/graphplace.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/eigen.h"
#include "numlib/svd.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

// Axes whose eigenvalue is below this carry nothing to plot, and their
// standard coordinates (principal / singular value) are undefined.
constexpr double tinyeigenvalue = 1e-30;

// The checks that precede the decomposition, in their reporting order;
// zerorowat, when given, receives the first all-zero row.
CorrespondStatus checktable(const TarrayDD& a, int M, int N, TarrayD& r, TarrayD& c, double& s,
                            int* zerorowat = nullptr) {
    s = 0;
    bool negative = false;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            s += a[i][j];
            if (a[i][j] < 0) negative = true;
        }
    // Negative cells make masses, or products of masses, negative and their
    // square roots undefined; such a table is not a contingency table.
    if (negative) return CorrespondStatus::negative;
    if (s == 0) return CorrespondStatus::allzero;
    r = TarrayD(static_cast<std::size_t>(M) + 1);
    c = TarrayD(static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= M; ++i) {
        double t = 0;
        for (int j = 1; j <= N; ++j) t += a[i][j];
        r[i] = t / s;
        if (r[i] == 0) {
            if (zerorowat) *zerorowat = i;
            return CorrespondStatus::zerorow;
        }
    }
    for (int j = 1; j <= N; ++j) {
        double t = 0;
        for (int i = 1; i <= M; ++i) t += a[i][j];
        c[j] = t / s;
        if (c[j] == 0) return CorrespondStatus::zerocolumn;
    }
    return CorrespondStatus::ok;
}

}  // namespace

QString correspondmessage(CorrespondStatus status) {
    switch (status) {
    case CorrespondStatus::allzero: return "Matrix is all zero";
    case CorrespondStatus::negative: return "Correspondence analysis requires non-negative values";
    case CorrespondStatus::zerorow: return "Matrix contains all-zero rows";
    case CorrespondStatus::zerocolumn: return "Matrix contains all-zero columns";
    default: return QString();
    }
}

CorrespondStatus computeCorrespondence(const TarrayDD& a, int M, int N, CorrespondResult& result,
                                       const NlProgress& progress) {
    TarrayD r, c;
    double s = 0;
    const CorrespondStatus checked = checktable(a, M, N, r, c, s);
    if (checked != CorrespondStatus::ok) return checked;

    // The decomposition always runs on the orientation with at least as many
    // rows as columns; with more columns the transpose is decomposed and the
    // roles of its left and right vectors are exchanged.
    const bool transposed = M < N;
    const int m = transposed ? N : M, n = transposed ? M : N;
    TarrayDD e(static_cast<std::size_t>(m) + 1, static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            const double rc = r[i] * c[j];
            const double v = (a[i][j] / s - rc) / std::sqrt(rc);
            if (transposed)
                e[j][i] = v;
            else
                e[i][j] = v;
        }
    TarrayD w(static_cast<std::size_t>(n) + 1);
    TarrayDD v(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1);
    std::int32_t err = 0;
    svd(e, m, n, w, v, err, progress, false);
    if (err != 0) return CorrespondStatus::svdfailed;
    eigsortshell(e, v, w, m, n);

    CorrespondResult res;
    res.M = M;
    res.N = N;
    res.it = n;
    res.Dalpha = w;
    res.F = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(n) + 1);
    res.G = TarrayDD(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(n) + 1);
    const TarrayDD& rowvec = transposed ? v : e;
    const TarrayDD& colvec = transposed ? e : v;
    for (int k = 1; k <= n; ++k) {
        for (int i = 1; i <= M; ++i) res.F[i][k] = w[k] * rowvec[i][k] / std::sqrt(r[i]);
        for (int j = 1; j <= N; ++j) res.G[j][k] = w[k] * colvec[j][k] / std::sqrt(c[j]);
    }
    // The last singular value belongs to the trivial dimension.
    for (int k = 1; k < n; ++k) res.T += w[k] * w[k];
    // A table equal to the product of its margins leaves only rounding noise.
    if (!(res.T >= tinyeigenvalue)) return CorrespondStatus::noinertia;
    result = std::move(res);
    return CorrespondStatus::ok;
}

double correspondrowscore(const CorrespondResult& r, int scaling, int i, int k) {
    if (scaling == 0) return r.F[i][k];
    return r.Dalpha[k] * r.Dalpha[k] < tinyeigenvalue ? MISSING : r.F[i][k] / r.Dalpha[k];
}

double correspondcolscore(const CorrespondResult& r, int scaling, int j, int k) {
    if (scaling == 1) return r.G[j][k];
    return r.Dalpha[k] * r.Dalpha[k] < tinyeigenvalue ? MISSING : r.G[j][k] / r.Dalpha[k];
}

TarrayD relayindex(const CorrespondResult& r, int scaling, bool invert, bool logrelay) {
    TarrayD score(static_cast<std::size_t>(r.M) + 1);
    double lo = 999999, hi = -999999;
    for (int i = 1; i <= r.M; ++i) {
        score[i] = correspondrowscore(r, scaling, i, 1);
        lo = std::min(lo, score[i]);
        hi = std::max(hi, score[i]);
    }
    for (int i = 1; i <= r.M; ++i) {
        // The first axis has a positive eigenvalue, so its row scores are
        // not all equal; the guard keeps a degenerate table finite.
        double v = hi > lo ? (score[i] - lo) * 99 / (hi - lo) + 1 : 1;
        if (invert) v = 101 - v;
        if (logrelay) v = std::log10(v);
        score[i] = v;
    }
    return score;
}

TarrayD relayorder(const CorrespondResult& r, int scaling) {
    TarrayD key(static_cast<std::size_t>(r.N) + 1), indx(static_cast<std::size_t>(r.N) + 1);
    for (int j = 1; j <= r.N; ++j) {
        key[j] = correspondcolscore(r, scaling, j, 1);
        indx[j] = j;
    }
    sortvec2(r.N, key, indx);
    return indx;
}

void relayobjects(grcontext& g, const TarrayDD& a, int M, int N, const TarrayD& order, const TarrayD& score,
                  bool logrelay, const std::function<void()>& tick) {
    const double top = logrelay ? 2 : 100;
    const TColor blue = 0xFF0000FFu;
    // Stored once instead of moved at every growth of the list.
    g.grobjects.reserve(g.grobjects.size() + static_cast<std::size_t>(N) * (2 * static_cast<std::size_t>(M) + 1));
    for (int p = 1; p <= N; ++p) {
        if (tick) tick();
        const int col = static_cast<int>(order[p]);
        const double base = p - 0.3;
        addline(g, base, 0, base, top, 1, colBlack, dashstyle::Solid, -1);
        double t = 0;
        for (int i = 1; i <= M; ++i) t = std::max(t, a[i][col]);
        if (t != 0)
            for (int i = 1; i <= M; ++i) {
                const double x = base + 0.75 * a[i][col] / t;
                adddot(g, x, score[i], 2, blue);
                addline(g, x, score[i], base, score[i], 2, blue, dashstyle::Solid, -1);
            }
    }
}

// ---- Window ------------------------------------------------------------------

struct TcorrespondForm::Tmade {
    int a = 0, b = 0, scaling = -1;
    bool labels = false;
    grobjectlist rows;  // empty: not made
    std::shared_ptr<const TarrayDD> table;
};

TcorrespondForm::TcorrespondForm(QWidget* owner)
    : TordinationForm(owner, "Correspondence analysis", "correspondance.html", QSize(640, 480)) {
    useAniIndicator();
    AniIndicator1->setVisible(false);

    summaryGrid = addgridtab("Summary", "summaryGrid");
    setgridsize(summaryGrid, 4, 1);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(475, 414), "PaintBox1", &panel);
    auto combo = [&](QComboBox*& c, const char* label, const char* name) {
        panel->addWidget(new QLabel(label));
        c = new QComboBox;
        c->setObjectName(name);
        panel->addWidget(c);
    };
    combo(pc1Combo, "X axis:", "pc1Combo");
    combo(pc2Combo, "Y axis:", "pc2Combo");
    combo(scaleCombo, "Biplot scaling:", "scaleCombo");
    scaleCombo->addItems({"Row principal", "Column principal"});
    auto box = [&](QVBoxLayout* p, QCheckBox*& c, const char* caption, const char* name, bool on) {
        c = new QCheckBox(caption);
        c->setObjectName(name);
        c->setChecked(on);
        p->addWidget(c);
    };
    box(panel, rowsCheck, "Plot rows", "rowsCheck", true);
    box(panel, columnsCheck, "Plot columns", "columnsCheck", true);
    box(panel, labelsCheck, "Labels", "labelsCheck", true);
    box(panel, grouplabelsCheck, "Group labels", "grouplabelsCheck", false);
    box(panel, grouplegendCheck, "Group legend", "grouplegendCheck", false);
    box(panel, convexCheck, "Convex hulls (rows)", "convexCheck", false);
    box(panel, ellipseCheck, "95% ellipses (rows)", "ellipseCheck", false);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Row scores", "TMSFNCGrid1");
    TMSFNCGrid2 = addvirtualgridtab("Column scores", "TMSFNCGrid2");

    // The relay plot grows with the number of columns and scrolls.
    auto* relayPage = new QWidget;
    auto* relayRow = new QHBoxLayout(relayPage);
    PaintBox2 = new grpaintbox(QSize(475, 414));
    PaintBox2->setObjectName("PaintBox2");
    PaintBox2->resize(475, 414);
    ScrollBox1 = new Tcanvasscroll(PaintBox2);
    ScrollBox1->setObjectName("ScrollBox1");
    // It grows sideways only: as tall as its view, whose size it follows
    // also when its page was not on view as the window changed.
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->viewport()->installEventFilter(this);
    relayRow->addWidget(ScrollBox1, 1);
    auto* relayPanel = new QVBoxLayout;
    box(relayPanel, invertCheck, "Invert relay axis", "invertCheck", false);
    box(relayPanel, logCheck, "Log relay", "logCheck", false);
    graphsetButton2 = addgraphsettings(relayPanel, PaintBox2, "graphsetButton2");
    relayPanel->addStretch();
    relayRow->addLayout(relayPanel);
    addtab(relayPage, "Relay plot", PaintBox2);

    TabControl1->setCurrentIndex(1);

    auto replot = [this] {
        if (computed) columnsplot();
    };
    connect(pc1Combo, &QComboBox::currentIndexChanged, this, replot);
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, replot);
    for (QCheckBox* c : {rowsCheck, columnsCheck, labelsCheck, grouplabelsCheck, grouplegendCheck, convexCheck,
                         ellipseCheck})
        connect(c, &QCheckBox::toggled, this, replot);
    connect(scaleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!computed) return;
        columnsplot();
        fillgrid();
    });
    for (QCheckBox* c : {invertCheck, logCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (computed) relayplot();
        });
}

TcorrespondForm::~TcorrespondForm() = default;

namespace {

// The axes the score plot opens with: the first two of those with inertia.
void firstaxes(const CorrespondResult& r, int& a, int& b) {
    int axes = 0;
    while (axes + 1 < r.it && !(r.Dalpha[axes + 1] * r.Dalpha[axes + 1] < tinyeigenvalue)) ++axes;
    a = axes > 0 ? 1 : 0;
    b = axes > 1 ? 2 : a;
}

}  // namespace

int TcorrespondForm::scaling() const { return scaleCombo->currentIndex() == 1 ? 1 : 0; }

void TcorrespondForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    fillmissingmeanorzero(fresh->arr, fresh->numrows, fresh->numcolumns);
    if (fresh->numcolumns < 3 || fresh->numrows < 3) return refuse(fresh, "At least 3 rows and 3 columns required");
    adoptarray(std::move(fresh));
    made_.reset();
    M = arr->numrows;
    N = arr->numcolumns;
    indx = TarrayD(static_cast<std::size_t>(N) + 1);
    sampscore = TarrayD(static_cast<std::size_t>(M) + 1);
    err = 0;
    // Results of an earlier selection do not belong to the new rows.
    computed = false;
    compute(arr->arr);
    if (err == 1) hide();
}

void TcorrespondForm::compute(const TarrayDD& a) {
    TarrayD r, c;
    double s = 0;
    int zerorow = 0;
    const CorrespondStatus checked = checktable(a, M, N, r, c, s, &zerorow);
    if (checked == CorrespondStatus::allzero || checked == CorrespondStatus::negative ||
        checked == CorrespondStatus::zerorow) {
        // A row of zeros is named as the sheet shows it, so that it can be
        // found in a table of hundreds.
        QString message = correspondmessage(checked);
        if (checked == CorrespondStatus::zerorow)
            message += " (row " + QString::fromStdString(sheetrowname(arr->rownames, arr->gridrows, zerorow)) + ")";
        showError(message);
        err = 1;
        return;
    }
    show();
    if (checked == CorrespondStatus::zerocolumn) {
        showError(correspondmessage(checked));
        err = 1;
        return;
    }

    {
        // A large table takes long: the analysis runs with the bar and Stop.
        CorrespondResult fresh;
        CorrespondStatus status = CorrespondStatus::ok;
        // The window answers once more between the analysis and its plot.
        auto made = std::make_unique<Tmade>();
        // The options the plot opens with, read here: its largest parts are
        // made on the pool.
        const bool rows = rowsCheck->isChecked(), labels = labelsCheck->isChecked();
        const auto scaled = scaling();
        const QStringList names = rownames_, symbols = rowsymbols_;
        const bool done = runbusy([&](const BusyProgress& progress) {
            // Each step on the pool: between its progress points the
            // analysis of many rows takes long on a busy machine.
            runpooled([&](const BusyProgress& tick) { status = computeCorrespondence(a, M, N, fresh, nlprogress(tick)); },
                      progress);
            progress(-1);
            if (status != CorrespondStatus::ok) return;
            // The plots' largest parts take long on hundreds of thousands of
            // rows: made here, the window answering between them.
            runpooled([&] { made->table = std::make_shared<const TarrayDD>(a); }, progress);
            progress(-1);
            firstaxes(fresh, made->a, made->b);
            if (made->a == 0 || !rows) return;
            made->scaling = scaled;
            made->labels = labels;
            runpooled([&] {
                TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
                for (int i = 1; i <= M; ++i) {
                    x[i] = correspondrowscore(fresh, made->scaling, i, made->a);
                    y[i] = correspondrowscore(fresh, made->scaling, i, made->b);
                }
                grcontext scratch;
                plotscoresymbols(scratch, x, y, symbols, names, arr->rowcolors);
                plotlabels(scratch, x, y, colBlack, names, made->labels, false);
                made->rows = std::move(scratch.grobjects);
            }, progress);
            progress(-1);
        });
        if (!done || status == CorrespondStatus::svdfailed) {
            err = 1;
            return;
        }
        if (status != CorrespondStatus::ok) {
            // Nothing but the trivial dimension: the window stays without results.
            summaryGrid->clearContents();
            setgridsize(summaryGrid, 4, 1);
            for (QComboBox* cb : {pc1Combo, pc2Combo}) {
                const QSignalBlocker block(cb);
                cb->clear();
            }
            return;
        }
        res = std::move(fresh);
        made_ = std::move(made);

        const int it = res.it;
        summaryGrid->clearContents();
        setgridsize(summaryGrid, 4, it);
        setgridcell(summaryGrid, 0, 0, "Axis");
        setgridcell(summaryGrid, 1, 0, "Eigenvalue");
        setgridcell(summaryGrid, 2, 0, "% of total");
        setgridcell(summaryGrid, 3, 0, "Cumulative");
        double cumulative = 0;
        for (int k = 1; k < it; ++k) {
            const double eig = res.Dalpha[k] * res.Dalpha[k];
            const double percent = 100 * eig / res.T;
            cumulative += percent;
            setgridcell(summaryGrid, 0, k, QString::number(k));
            setgridcell(summaryGrid, 1, k, mainForm->myfloat(eig, 6, 2));
            setgridcell(summaryGrid, 2, k, mainForm->myfloat(percent, 5, 2));
            setgridcell(summaryGrid, 3, k, mainForm->myfloat(cumulative, 5, 2));
        }

        // Refilled quietly: the plot is drawn once below.
        for (QComboBox* cb : {pc1Combo, pc2Combo}) {
            const QSignalBlocker block(cb);
            cb->clear();
            for (int k = 1; k < it && !(res.Dalpha[k] * res.Dalpha[k] < tinyeigenvalue); ++k)
                cb->addItem(QString("Axis %1").arg(k));
            cb->setCurrentIndex(cb == pc2Combo && cb->count() > 1 ? 1 : 0);
        }
    }
    computed = true;
    columnsplot();
    fillgrid();
    relayplot();
}

void TcorrespondForm::fillgrid() {
    if (!computed) return;
    const int sc = scaling();
    QStringList captions;
    for (int k = 1; k < res.it; ++k) captions << QString("Axis %1").arg(k);
    auto fill = [&](TvirtualGrid* grid, int count, bool rows) {
        QStringList names = rows ? rownames_ : QStringList();
        if (!rows)
            for (int j = 1; j <= count; ++j) names << colname(j);
        setscoretable(grid, captions, names, [this, sc, rows](int i, int k) {
            const double v = rows ? correspondrowscore(res, sc, i, k) : correspondcolscore(res, sc, i, k);
            // An axis without inertia has no standard coordinates.
            return v == MISSING ? QString() : mainForm->myfloat(v, 6, 2);
        });
    };
    fill(TMSFNCGrid1, M, true);
    fill(TMSFNCGrid2, N, false);
}

void TcorrespondForm::columnsplot() {
    int a = 0, b = 0;
    grcontext* plot = beginscoreplot(PaintBox1, [this] { columnsplot(); }, computed, pc1Combo, pc2Combo, "Axis",
                                     grouplegendCheck->isChecked(), a, b);
    if (!plot) return;
    grcontext& g = *plot;
    const int sc = scaling();
    TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        x[i] = correspondrowscore(res, sc, i, a);
        y[i] = correspondrowscore(res, sc, i, b);
    }
    if (rowsCheck->isChecked()) {
        if (made_ && !made_->rows.empty() && made_->a == a && made_->b == b && made_->scaling == sc &&
            made_->labels == labelsCheck->isChecked() && g.grobjects.empty()) {
            g.grobjects = std::move(made_->rows);
        } else {
            plotscoresymbols(g, x, y);
            plotlabels(g, x, y, colBlack, rownames_, labelsCheck->isChecked(), false);
        }
    }
    if (made_) made_->rows = grobjectlist();
    if (convexCheck->isChecked()) plotscorehulls(g, x, y);
    if (ellipseCheck->isChecked()) plotscoreellipses(g, x, y);
    if (grouplabelsCheck->isChecked()) plotscoregrouplabels(g, x, y);
    if (grouplegendCheck->isChecked()) plotscorelegend(g, x, y);
    if (columnsCheck->isChecked()) {
        TarrayD cx(static_cast<std::size_t>(N) + 1), cy(static_cast<std::size_t>(N) + 1);
        for (int j = 1; j <= N; ++j) {
            cx[j] = correspondcolscore(res, sc, j, a);
            cy[j] = correspondcolscore(res, sc, j, b);
        }
        plotxy(g, cx, cy, 0xFF0000FFu, false);
        plotlabelsoffset(g, cx, cy, 0xFF0000FFu, qlist(arr->colnames), 0, labelsCheck->isChecked(), false);
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
    keeproomforlabels(PaintBox1);
}

void TcorrespondForm::relayplot() {
    // The plot being made draws itself when complete.
    if (processing) return;
    if (!computed) {
        beginrelay(false);
        return;
    }
    const bool logrelay = logCheck->isChecked();
    const int sc = scaling();
    auto score = std::make_shared<const TarrayD>(relayindex(res, sc, invertCheck->isChecked(), logrelay));
    auto order = std::make_shared<const TarrayD>(relayorder(res, sc));
    std::shared_ptr<const TarrayDD> table = made_ ? std::move(made_->table) : nullptr;
    if (!table) table = std::make_shared<const TarrayDD>(arr->arr);
    auto built = std::make_shared<grobjectlist>();
    const int rows = M, cols = N;
    // A large table gives hundreds of thousands of objects, whose memory
    // alone takes seconds to come into use: they are made in the
    // background, and the plot shows the previous ones until they are
    // complete.
    startbackground(
        [=](const BusyProgress& progress) {
            grcontext scratch;
            relayobjects(scratch, *table, rows, cols, *order, *score, logrelay, [&progress] { progress(-1); });
            *built = std::move(scratch.grobjects);
        },
        [this, score, order, built, logrelay] {
            sampscore = *score;
            indx = *order;
            grcontext& g = beginrelay(logrelay);
            g.grobjects = std::move(*built);
            for (int p = 1; p <= N; ++p) g.xlabelstringlist << colname(static_cast<int>(indx[p]));
            // Drawn once, on the canvas sized for every column (the box's
            // own redraw would first draw it at the box's size).
            FormResize();
        },
        {invertCheck, logCheck});
}

grcontext& TcorrespondForm::beginrelay(bool logrelay) {
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { relayplot(); }, &fresh);
    if (fresh) {
        g.frame = false;
        g.axes = true;
        g.scrollbox = true;
    }
    if (!computed) return g;
    g.xscalestart = 0;
    g.xscaleend = N + 1;
    g.yscalestart = 0;
    g.yscaleend = logrelay ? 2.1 : 105;
    g.ylabeltext = logrelay ? "Log relay" : "Relay index";
    g.xlabels = true;
    g.M = N;
    g.xlabelstringlist = QStringList();
    setscale(g);
    return g;
}

void TcorrespondForm::FormResize() {
    grcontextP g = PaintBox2->grc();
    if (!g) return;
    const int width = std::max(ScrollBox1->viewport()->width(), 50 * N + 100);
    const int height = std::max(ScrollBox1->viewport()->height(), 1);
    PaintBox2->bitmap() = makegraphbitmap(width, height);
    PaintBox2->resize(width, height);
    setscale(*g);
    // Hundreds of thousands of objects take long to draw: a relay page
    // not on view is drawn when it is opened.
    endplotonview(PaintBox2);
    ScrollBox1->update();
}

void TcorrespondForm::resizeEvent(QResizeEvent* event) {
    TordinationForm::resizeEvent(event);
    FormResize();
}

bool TcorrespondForm::eventFilter(QObject* watched, QEvent* event) {
    if (ScrollBox1 && watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) FormResize();
    return TordinationForm::eventFilter(watched, event);
}

}  // namespace stelk
