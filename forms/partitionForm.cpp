#include "forms/partitionForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/backgroundTask.h"
#include "forms/silhouette.h"
#include "forms/virtualGrid.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

QString resultnumber(double x) { return mainForm ? mainForm->myfloat(x, 5, 2) : myfloat(x, 5, 2, 0); }

// A silhouette needs a second cluster with members to compare with.
QString silhouettetext(double s) { return ismissing(s) ? QString("NA (one cluster)") : resultnumber(s); }

}  // namespace

TpartitionForm::TpartitionForm(QWidget* owner, const QString& caption, const QString& helppage,
                               const QString& firsttab, const char* gridname)
    : TanalysisForm(owner, caption, helppage, QSize(560, 470)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* firstPage = new QWidget;
    auto* firstRow = new QHBoxLayout(firstPage);
    partitionGrid = new TvirtualGrid(gridname);
    firstRow->addWidget(partitionGrid, 1);
    auto* side = new QVBoxLayout;
    panel_ = new QVBoxLayout;
    side->addLayout(panel_);
    panel_->addWidget(new QLabel("Number of clusters:"));
    groupSpin = new QSpinBox;
    groupSpin->setObjectName("groupSpin");
    groupSpin->setRange(1, 2);
    groupSpin->setValue(2);
    panel_->addWidget(groupSpin);
    side->addStretch();
    results_ = new QFormLayout;
    side->addLayout(results_);
    firstRow->addLayout(side);
    TabControl1->addTab(firstPage, firsttab);

    auto* plotPage = new QWidget;
    auto* plotRow = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(368, 334));
    plotRow->addWidget(PaintBox1, 1);
    auto* plotPanel = new QVBoxLayout;
    ylabelsCheck = new QCheckBox("Row labels");
    ylabelsCheck->setObjectName("ylabelsCheck");
    plotPanel->addWidget(ylabelsCheck);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    plotPanel->addWidget(graphsetButton);
    plotPanel->addStretch();
    plotRow->addLayout(plotPanel);
    TabControl1->addTab(plotPage, "Silhouette");

    silhouetteGrid = new TvirtualGrid("silhouetteGrid");
    TabControl1->addTab(silhouetteGrid, "Silh. table");
    contentLayout()->addWidget(TabControl1);

    connect(ylabelsCheck, &QCheckBox::toggled, this, [this] { plotsilhouette(); });
    connect(graphsetButton, &QPushButton::clicked, this, &TpartitionForm::graphsetButtonClick);
}

QLabel* TpartitionForm::addresult(const QString& caption, const char* name) {
    auto* value = new QLabel("-");
    value->setObjectName(name);
    results_->addRow(caption, value);
    return value;
}

int TpartitionForm::setclustermaximum(int maximum) {
    const QSignalBlocker block(groupSpin);
    groupSpin->setMaximum(std::max(maximum, 1));
    return groupSpin->value();
}

QWidget* TpartitionForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 1: return PaintBox1;
        case 2: return silhouetteGrid;
        default: return partitionGrid;
    }
}

void TpartitionForm::fillpartitiongrid(const TarrayI& clusters) {
    const Tmyarray* arr = itemdata();
    const int n = itemcount();
    if (!arr) return;
    auto names = std::make_shared<const TStringList>(arr->rownames);
    partitionGrid->setcells(2, n + 1, [names, clusters](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QStringLiteral("Item") : QStringLiteral("Cluster");
        if (col == 0) return QString::fromStdString(names->at(static_cast<std::size_t>(row - 1)));
        return QString::number(clusters[static_cast<std::size_t>(row)]);
    });
}

void TpartitionForm::graphsetButtonClick() { PaintBox1->showsettings(); }

void TpartitionForm::computesilhouette() {
    const TarrayI* c = itemclusters();
    if (!c) return;
    showsilhouette(partitionsilhouette(*c, {}));
}

TarrayD TpartitionForm::partitionsilhouette(const TarrayI& clusters, const BusyProgress& progress) const {
    return silhouettevalues(itemcount(), nc, clusters, [this](int i, int j) { return itemdistance(i, j); }, progress);
}

void TpartitionForm::showsilhouette(TarrayD values) {
    sil = std::move(values);
    silLabel->setText(silhouettetext(silhouetteaverage(sil, itemcount())));
}

// The bar plot of a silhouette, made without the graph: on 200,000 rows
// its sorting and objects take long, so that a computation makes them on
// the pool and the plot only swaps them in.
struct TpartitionForm::Tbars {
    // What they were made for.
    bool labels = false;
    int scheme = 0;
    // The bars from the top and the cluster numbers.
    grobjectlist objects;
    // The row names beside the bars (with labels), from the top.
    QStringList names;
    TarrayCol namecolours;
    // The items and their clusters in the order of the bars, from the top.
    struct Row {
        int item, cluster;
    };
    std::shared_ptr<std::vector<Row>> rows = std::make_shared<std::vector<Row>>();
    std::shared_ptr<const TStringList> rownames;
};

namespace {

// The bars of items 1..n in clusters clusters[1..n] (1..nc) with silhouette
// sil[1..n]: each cluster's items by falling silhouette, the clusters from
// the top, in the colours given; a bar is a unit high with a tenth as gap.
void makebars(TpartitionForm::Tbars& b, int n, int nc, const TarrayI& clusters, const TarrayD& sil,
              const Tmyarray& arr, const std::vector<TColor>& colours) {
    grcontext scratch;
    // A bar per item and a number per cluster.
    reserveobjects(scratch, static_cast<std::size_t>(n) + static_cast<std::size_t>(nc));
    b.rows->reserve(static_cast<std::size_t>(n));
    if (b.labels) {
        b.names.reserve(n);
        b.namecolours = TarrayCol(static_cast<std::size_t>(n) + 1, colBlack);
    }
    int y = n + 1;
    for (int k = 1; k <= nc; ++k) {
        TarrayD keys(1, 0.0);
        TarrayI members(1, 0);
        for (int i = 1; i <= n; ++i)
            if (clusters[i] == k) {
                keys.storage().push_back(-sil[i]);
                members.storage().push_back(i);
            }
        const int count = static_cast<int>(members.length()) - 1;
        sortvec2(count, keys, members);
        const TColor colour = colours.empty() ? colBlack : colours[static_cast<std::size_t>(k - 1) % colours.size()];
        const int start = y;
        for (int m = 1; m <= count; ++m) {
            const int item = members[m];
            const double s = sil[item];
            --y;
            // An undefined silhouette has no bar.
            if (s < 0)
                addrec(scratch, s, y - 1, 0, y - 0.1, 1, colour, false, true);
            else if (s > 0 && !ismissing(s))
                addrec(scratch, 0, y - 1, s, y - 0.1, 1, colour, false, true);
            const int row = n - y + 1;
            if (b.labels) {
                b.names << QString::fromStdString(arr.rownames.at(static_cast<std::size_t>(item - 1)));
                b.namecolours[row] = arr.rowcolors[item];
            }
            b.rows->push_back({item, k});
        }
        // The cluster's number stands beyond the end of its longest bar,
        // where the bars below it leave room beside its middle.
        double reach = 0;
        for (int m = 1; m <= count; ++m)
            if (!ismissing(sil[members[m]])) reach = std::max(reach, sil[members[m]]);
        addtxt(scratch, reach, (start + y - 2) / 2.0, 2, colBlack, QString::number(k), true);
    }
    b.objects = std::move(scratch.grobjects);
    b.rownames = std::make_shared<const TStringList>(arr.rownames);
}

}  // namespace

TpartitionForm::~TpartitionForm() = default;

int TpartitionForm::barscheme() const {
    // A graph not yet made takes the scheme plotsilhouette gives it.
    const grcontextP g = PaintBox1->grc();
    return g ? g->discretecolorscheme : 1;
}

void TpartitionForm::makesilhouettebars(const TarrayI& clusters, const TarrayD& values, const BusyProgress& progress) {
    const Tmyarray* arr = itemdata();
    const int n = itemcount();
    bars_.reset();
    if (!arr || values.length() != static_cast<std::size_t>(n) + 1) return;
    auto b = std::make_shared<Tbars>();
    b->labels = ylabelsCheck->isChecked();
    b->scheme = barscheme();
    const std::vector<TColor> colours = getpalette(nc, b->scheme);
    const int clustercount = nc;
    runpooled([&] { makebars(*b, n, clustercount, clusters, values, *arr, colours); }, progress);
    // A stop asked as they were finished is heard too.
    progress(-1);
    bars_ = std::move(b);
}

void TpartitionForm::plotsilhouette() {
    const TarrayI* c = itemclusters();
    const Tmyarray* arr = itemdata();
    const int n = itemcount();
    if (!c || !arr || sil.length() != static_cast<std::size_t>(n) + 1) return;

    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { plotsilhouette(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.discretecolorscheme = 1;
        // The vertical axis counts the items' bars: it is numbered in whole
        // items, never at 7.5 of them.
        g.wholey = true;
    }
    const bool labels = ylabelsCheck->isChecked();
    // The bars made with the silhouette, when made for what this plot
    // shows; else (a plot again with other settings) they are made now.
    std::shared_ptr<Tbars> b = std::move(bars_);
    if (!b || b->labels != labels || b->scheme != g.discretecolorscheme) {
        b = std::make_shared<Tbars>();
        b->labels = labels;
        b->scheme = g.discretecolorscheme;
        makebars(*b, n, nc, *c, sil, *arr, getpalette(nc, g.discretecolorscheme));
    }
    if (labels) {
        g.ylabels = true;
        g.N = n;
        // Label k from the top then stands level with the k-th bar.
        g.xlabeloffset = n - 0.5;
        g.ylabelstringlist = std::move(b->names);
        g.ylabelcolors = std::move(b->namecolours);
    } else {
        g.ylabels = false;
    }
    setscale(g);
    g.grobjects.swap(b->objects);

    silhouetteGrid->setcells(3, n + 1, [rows = b->rows, names = b->rownames, values = sil](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QStringLiteral("Item") : col == 1 ? QStringLiteral("Cluster") : QStringLiteral("Silhouette");
        const Tbars::Row& r = (*rows)[static_cast<std::size_t>(row - 1)];
        if (col == 0) return QString::fromStdString(names->at(static_cast<std::size_t>(r.item - 1)));
        if (col == 1) return QString::number(r.cluster);
        const double s = values[static_cast<std::size_t>(r.item)];
        return ismissing(s) ? QStringLiteral("NA") : resultnumber(s);
    });
    // The top bar stands clear of the frame, and the item axis is numbered
    // up to the last bar.
    autoscaleclear(g, true, false, false, true);
    PaintBox1->endplot();
}

}  // namespace stelk
