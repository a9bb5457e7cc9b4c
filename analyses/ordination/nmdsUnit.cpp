/*
 * Runs the window of a non-metric multidimensional scaling, from the selected table to plots and
 * result grids. execute takes over the selection and clears the scatter plot; recompute splits the
 * columns into leading environmental variables and data, then sends the distances and the runs to
 * the background. When they succeed, the completion step stores the results together with the
 * dimension and column counts they were made with, and sets computed. The scatter plot and the
 * score and variance grids work from those stored values rather than from the option controls, so
 * options changed since the last Compute do not disturb them. Names and groups still come from the
 * selection.
 */
#include "analyses/ordination/nmdsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/graphplace.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The button gets its parent from the group box that owns the layout. Qt makes radio buttons with
// the same parent exclude one another, so each group box forms an independent choice.
QRadioButton* radio(QVBoxLayout* box, const char* caption, const char* name, bool on = false) {
    auto* r = new QRadioButton(caption);
    r->setObjectName(name);
    r->setChecked(on);
    box->addWidget(r);
    return r;
}

// A value cell of a grid without fixed column (setgridcell would make
// column 0 a bold header).
void setvaluecell(QTableWidget* grid, int col, int row, const QString& text) {
    // Row 0 holds the caption, which goes through setgridcell even in column 0; only values below
    // it take the other path.
    if (row == 0 || col > 0) return setgridcell(grid, col, row, text);
    grid->setItem(row, col, new QTableWidgetItem(text));
}

QLabel* namedlabel(const char* name) {
    auto* l = new QLabel("0");
    l->setObjectName(name);
    return l;
}

}  // namespace

TnmdsForm::TnmdsForm(QWidget* owner)
    : TordinationForm(owner, "Non-metric Multidimensional Scaling", "nmds.html", QSize(700, 500)) {
    // Scatter plot with the options.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(521, 434), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);
    auto* dimGroup = new QGroupBox("Dimensionality");
    auto* dimBox = new QVBoxLayout(dimGroup);
    dim2DRadio = radio(dimBox, "2D", "dim2DRadio", true);
    dim3DRadio = radio(dimBox, "3D", "dim3DRadio");
    panel->addWidget(dimGroup);
    panel->addWidget(new QLabel("Environm. variabs:"));
    envirNumber = new QSpinBox;
    envirNumber->setObjectName("envirNumber");
    // The upper limit does not depend on the table, so recompute has to test the value against the
    // number of columns.
    envirNumber->setRange(0, 100);
    panel->addWidget(envirNumber);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    axesGroup = new QGroupBox("Plot axes");
    axesGroup->setObjectName("axesGroup");
    auto* axBox = new QVBoxLayout(axesGroup);
    ax12Radio = radio(axBox, "1+2", "ax12Radio", true);
    ax23Radio = radio(axBox, "2+3", "ax23Radio");
    // Axis 3 exists only in a three-dimensional result, so the choice is opened by the completion
    // step of recompute.
    axesGroup->setEnabled(false);
    panel->addWidget(axesGroup);
    addscatterlayers(panel, [this] { plotplot(); });
    speciesCheck = new QCheckBox("Column scores (WA)");
    speciesCheck->setObjectName("speciesCheck");
    panel->addWidget(speciesCheck);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    // Scores: the table chosen in the list.
    auto* scoresPage = new QWidget;
    auto* scoresBox = new QVBoxLayout(scoresPage);
    dataCombo = new QComboBox;
    dataCombo->setObjectName("dataCombo");
    dataCombo->addItems({"Scores", "Column scores (WA)", "Environmental variables"});
    dataCombo->setEnabled(false);
    scoresBox->addWidget(dataCombo);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1", scoresPage);
    scoresBox->addWidget(TMSFNCGrid1, 1);
    addtab(scoresPage, "Scores", TMSFNCGrid1);

    // Shepard plot with stress, R^2 and the advice.
    PaintBox2 = addgraphtab("Shepard plot", QSize(521, 434), "PaintBox2", &panel);
    auto* labels = new QGridLayout;
    labels->addWidget(new QLabel("Stress:"), 0, 0);
    labels->addWidget(stressLabel = namedlabel("stressLabel"), 0, 1);
    labels->addWidget(new QLabel("R^2:"), 1, 0);
    labels->addWidget(new QLabel("Axis 1:"), 2, 0);
    labels->addWidget(R2Label1 = namedlabel("R2Label1"), 2, 1);
    labels->addWidget(new QLabel("Axis 2:"), 3, 0);
    labels->addWidget(R2Label2 = namedlabel("R2Label2"), 3, 1);
    R2Caption3 = new QLabel("Axis 3:");
    R2Caption3->setObjectName("R2Caption3");
    labels->addWidget(R2Caption3, 4, 0);
    labels->addWidget(R2Label3 = namedlabel("R2Label3"), 4, 1);
    // plotshepard shows this pair again when the stored result has three axes.
    R2Caption3->hide();
    R2Label3->hide();
    panel->addLayout(labels);
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    addadvice(panel, 90);
    panel->addStretch();
    // The advice is only offered once there is a stress to talk about.
    disconnect(Image1, nullptr, this, nullptr);
    connect(Image1, &QToolButton::clicked, this, [this] {
        if (computed) Image1Click();
    });

    // Variance: no fixed column.
    TMSFNCGrid2 = addgridtab("Variance", "TMSFNCGrid2");

    // These connections come after the controls have been filled. Adding the first items to
    // dataCombo moves its index from -1 to 0, which would otherwise call fillscores during
    // construction.
    connect(recomputeButton, &QPushButton::clicked, this, &TnmdsForm::recompute);
    connect(speciesCheck, &QCheckBox::toggled, this, [this] { plotplot(); });
    for (QRadioButton* r : {ax12Radio, ax23Radio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Switching axes toggles two buttons, one off and one on. Reacting only to the one
            // turned on gives a single redraw.
            if (on) plotplot();
        });
    connect(dataCombo, &QComboBox::currentIndexChanged, this, [this] { fillscores(); });
}

TnmdsForm::~TnmdsForm() = default;

namespace {

// Beside the distances: the runs' own tables and the distances and
// Shepard data of the results on view, kept until new ones are complete.
int nmdsothers() { return nmdsmatrices() + 2; }

}  // namespace

void TnmdsForm::execute() {
    // The 1 stands for the new distance matrix; nmdsothers adds the tables of the runs and the
    // results still on view.
    if (!adoptselection(1 + nmdsothers())) return;
    M = arr->numrows;
    N = arr->numcolumns;
    computed = false;
    plotplot();
    plotshepard();
    show();
}

// Everything the worker needs is copied or held by shared pointers, and it does not capture the
// form. Only the completion step touches members and widgets.
void TnmdsForm::recompute() {
    if (!arr || processing) return;
    const int envn = envirNumber->value();
    // The environmental variables are the first envn columns: of 10 columns with envn = 3, columns
    // 4 to 10 are data and n is 7.
    const int n = N - envn;
    const int p = dim3DRadio->isChecked() ? 3 : 2;
    // n can be zero or negative when the spin box exceeds the column count. This must be caught
    // before the array sizes below, where a negative n cast to size_t would become huge.
    if (M < 2 || n < 2) {
        showError(QString("At least 2 rows and %1 columns required").arg(envn + 2));
        return;
    }

    // The data columns after the environmental ones, as a selection of their own.
    Tmyarray Y;
    Y.numrows = M;
    Y.numcolumns = n;
    // Indices run from 1, so each dimension has one extra element and row and column 0 stay
    // unused. The same layout gives env a valid array even when envn is 0.
    Y.arr = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    auto env = std::make_shared<TarrayDD>(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(envn) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        for (int j = 1; j <= n; ++j) Y.arr[i][j] = arr->arr[i][envn + j];
        for (int e = 1; e <= envn; ++e) (*env)[i][e] = arr->arr[i][e];
    }
    // datatypes counts from 0 while the table columns count from 1, so the type of column envn + 1
    // is at index envn. The second bound covers a type list shorter than the table.
    for (int j = envn; j < N && j < static_cast<int>(arr->datatypes.size()); ++j)
        Y.datatypes.push_back(arr->datatypes[static_cast<std::size_t>(j)]);

    // The index may ask the user (Mixed), so it is fixed here; the
    // distances and the runs go to the background. The window shows its
    // previous results, and keeps the distances they came from, until the
    // new ones are complete.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(Y, corrCombo->currentIndex(), this, *job, nmdsothers())) return;
    auto dist = std::make_shared<TarrayDD>();
    // Becomes true only as the worker's last step. If the distances are not completed it stays
    // false, and the completion step leaves the previous results in place.
    auto ok = std::make_shared<bool>(false);
    // Y.arr may be moved only now, after ordinationdistancejob has had the full table; Y holds no
    // usable data from here on.
    auto data = std::make_shared<TarrayDD>(std::move(Y.arr));
    auto out = std::make_shared<NmdsResult>();
    const int m = M;
    startbackground(
        [job, dist, ok, data, env, out, m, p, n, envn](const BusyProgress& progress) {
            // The callback passes -1 because there is no share to report here. During the runs the
            // share is turned into whole percent by truncation, so 0.378 becomes 37.
            if (!ordinationdistances(*job, *dist, [&progress] { progress(-1); })) return;
            // The runs go on side by side: the bar follows the work of all
            // of them together, the first start's principal coordinates
            // included.
            *out = computeNmds(*dist, m, p, *data, n, *env, envn, {}, {}, [&progress] { progress(-1); },
                               [&progress](double done) { progress(static_cast<int>(100 * done)); });
            *ok = true;
        },
        [this, dist, ok, out, p, n, envn] {
            if (!*ok) return;
            // These five members describe one result and must change together. p, n and envn are
            // the values captured at the start, since the controls may have been changed while the
            // job ran.
            carr = std::move(*dist);
            res = std::move(*out);
            numdim = p;
            envN = envn;
            Nglobal = n;
            if (p == 2) {
                // A flat result has no axes 2+3 to plot. The blocker stops the button from calling
                // plotplot here, before computed is set and ahead of the redraw below; ax23Radio
                // going off is ignored by its own handler.
                const QSignalBlocker quiet(ax12Radio);
                ax12Radio->setChecked(true);
            }
            axesGroup->setEnabled(p == 3);
            // Must precede the calls below, because plotplot and fillscores return early without
            // it.
            computed = true;
            dataCombo->setEnabled(true);
            plotplot();
            plotshepard();
            fillscores();
            fillvariance();
        },
        {recomputeButton});
}

void TnmdsForm::plotplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { plotplot(); }, &fresh);
    // Set only for a graph that beginplot reports as fresh, so later redraws leave the axes
    // setting as it stands.
    if (fresh) g.axes = true;
    // The check of numdim protects res.vec3, which is filled only for three axes.
    const bool ax23 = ax23Radio->isChecked() && numdim == 3;
    g.xlabeltext = ax23 ? "Coordinate 2" : "Coordinate 1";
    g.ylabeltext = ax23 ? "Coordinate 3" : "Coordinate 2";
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    if (!computed) return;
    const TarrayD& x = ax23 ? res.vec2 : res.vec1;
    const TarrayD& y = ax23 ? res.vec3 : res.vec2;
    plotscorelayers(g, x, y, &carr);

    if (envN > 0) {
        double lo = y[1], hi = y[1];
        for (int i = 2; i <= M; ++i) {
            lo = std::min(lo, y[i]);
            hi = std::max(hi, y[i]);
        }
        // Correlations lie within -1 to 1, so arrows are scaled to 70 percent of the vertical
        // score range. With y from -0.2 to 0.3, h is 0.35 and a correlation of 0.8 reaches 0.28.
        // One factor serves both directions, which keeps the ratio of the two correlations.
        const double h = 0.7 * (hi - lo);
        const TColor green = 0xFF008000u;
        for (int e = 1; e <= envN; ++e) {
            const double u = ax23 ? res.envcorr2[e] : res.envcorr1[e];
            const double w = ax23 ? res.envcorr3[e] : res.envcorr2[e];
            addbiplotarrow(g, h * u, h * w, 1, green, green, colname(e));
        }
    }
    if (speciesCheck->isChecked()) {
        const TColor purple = 0xFF800080u;
        TarrayD cx(static_cast<std::size_t>(Nglobal) + 1, 0.0), cy(static_cast<std::size_t>(Nglobal) + 1, 0.0);
        for (int j = 1; j <= Nglobal; ++j) {
            cx[j] = res.colscores[j][ax23 ? 2 : 1];
            cy[j] = res.colscores[j][ax23 ? 3 : 2];
        }
        plotxy(g, cx, cy, purple, false);
        // Data column j stands after the environmental variables in the selection, hence the shift
        // by envN in the name.
        for (int j = 1; j <= Nglobal; ++j) addtxt(g, cx[j], cy[j], 1, purple, colname(envN + j), true);
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
    // Row names are looked up as names: the graph keeps the size at which
    // each finds its place, as the other score plots do.
    keeproomforlabels(PaintBox1);
}

// Also refreshes the stress, R^2 and advice texts. It does not test computed: a result that was
// never filled has T = 0 and gives zeros and no points.
void TnmdsForm::plotshepard() {
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { plotshepard(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Target rank";
        g.ylabeltext = "Obtained rank";
    }
    auto fmt = [](double x) { return mainForm->myfloat(x, 4, 2); };
    stressLabel->setText(fmt(res.beststress));
    auto r2 = [&fmt](double x) { return ismissing(x) ? QString("NA") : fmt(x); };
    R2Label1->setText(r2(res.ax1r2));
    R2Label2->setText(r2(res.ax2r2));
    R2Label3->setText(r2(res.ax3r2));
    R2Caption3->setVisible(numdim == 3);
    R2Label3->setVisible(numdim == 3);
    setscale(g);
    // Ranks are whole numbers: a few of them (three rows give three pairs)
    // were numbered 1.25, 1.50, ... between the ranks.
    g.wholex = g.wholey = true;
    // Each pair is a point at its block's first target rank and its obtained rank. Untied pairs in
    // perfect order lie on the diagonal, while a block of ties over ranks 4 to 6 stands as a
    // column at x = 4, ideally at heights 4, 5 and 6.
    if (res.T > 0) plotxy(g, res.shepvec1, res.shepvec2, 0xFF000000u, false);
    autoscale(g, true, true);
    PaintBox2->endplot();
    prundelHTMLText->setReport("<i>Prundel says:</i> The stress value is " + fmt(res.beststress) + ". " +
                               nmdsadvice(res.beststress));
}

void TnmdsForm::fillscores() {
    if (!computed) return;
    const int p = res.p;
    QTableWidget* grid = TMSFNCGrid1;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    const int which = dataCombo->currentIndex();
    // The list index decides both the row count and the source of the values. Without
    // environmental variables the third table has only its header row.
    const int rows = which == 0 ? M : (which == 1 ? Nglobal : envN);
    setgridsize(grid, p + 1, rows + 1);
    setgridcell(grid, 0, 0, "Name");
    for (int k = 1; k <= p; ++k) setgridcell(grid, k, 0, QString("Axis %1").arg(k));
    // vec3 is filled only for three axes; taking its address is harmless because the loops below
    // stop at p.
    const TarrayD* vecs[3] = {&res.vec1, &res.vec2, &res.vec3};
    const TarrayD* corrs[3] = {&res.envcorr1, &res.envcorr2, &res.envcorr3};
    for (int i = 1; i <= rows; ++i) {
        setgridcell(grid, 0, i, which == 0 ? rowname(i) : colname(which == 1 ? envN + i : i));
        for (int k = 1; k <= p; ++k) {
            // Scores and correlations are kept as one vector per axis, but column scores as one
            // matrix indexed by column, then axis.
            const double value =
                which == 0 ? (*vecs[k - 1])[i] : (which == 1 ? res.colscores[i][k] : (*corrs[k - 1])[i]);
            setgridcell(grid, k, i, mainForm->myfloat(value, 5, 2));
        }
    }
    grid->setUpdatesEnabled(true);
}

// Lists, with one grid column per group, how far each member lies from its group's centroid in the
// ordination space, using all p axes whatever pair is plotted.
void TnmdsForm::fillvariance() {
    QTableWidget* grid = TMSFNCGrid2;
    const int G = arr->numgroups1;
    const int p = res.p;
    const TarrayD* vecs[3] = {&res.vec1, &res.vec2, &res.vec3};
    std::vector<std::vector<int>> members(static_cast<std::size_t>(G) + 1);
    for (int i = 1; i <= M; ++i) {
        // An object beyond the end of the group list gets MISSING_INT. Objects whose code is
        // outside 1..G enter neither a centroid nor the grid.
        const int code = arr->group1nums.length() > static_cast<std::size_t>(i) ? arr->group1nums[i] : MISSING_INT;
        if (code >= 1 && code <= G) members[static_cast<std::size_t>(code)].push_back(i);
    }
    std::size_t largest = 0;
    for (const auto& m : members) largest = std::max(largest, m.size());
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    // The largest group sets the height, plus one row for the names; smaller groups leave blank
    // cells at the bottom.
    setgridsize(grid, G, static_cast<int>(largest) + 1);
    for (int g = 1; g <= G; ++g) {
        const auto& m = members[static_cast<std::size_t>(g)];
        setgridcell(grid, g - 1, 0, QString::fromStdString(arr->group1names[static_cast<std::size_t>(g - 1)]));
        double centre[3] = {0, 0, 0};
        // Dividing each term by the group size sums directly to the mean. An empty group never
        // enters the loop, so no division by zero occurs.
        for (int i : m)
            for (int k = 0; k < p; ++k) centre[k] += (*vecs[k])[i] / static_cast<double>(m.size());
        int row = 0;
        for (int i : m) {
            double ss = 0;
            for (int k = 0; k < p; ++k) ss += ((*vecs[k])[i] - centre[k]) * ((*vecs[k])[i] - centre[k]);
            // The value is a distance, not a squared one: a member 0.3 and 0.4 away from the
            // centre on two axes gives 0.5. Raising row first puts the first member below the name
            // in row 0.
            setvaluecell(grid, g - 1, ++row, mainForm->myfloat(std::sqrt(ss), 5, 2));
        }
    }
    grid->setUpdatesEnabled(true);
}

}  // namespace stelk
