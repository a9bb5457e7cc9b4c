/*
 * Builds the window shared by the constrained ordinations, splits the selection into its parts and
 * draws the triplot. The constructor makes the common controls, a derived window adds its own, and
 * finishpanel then connects them. For each analysis takeselection sets the sizes, the derived
 * window sets numaxes, and showfirst calls its compute. Control changes replot only while computed
 * is true, with scores fetched through virtual functions. Scores, columns and axes count from 1,
 * with element 0 of the arrays unused.
 */
#include "analyses/ordination/constrainedFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "analyses/ordination/ccaCompute.h"
#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/virtualGrid.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// The state is set before finishpanel connects the box, so the initial ticks start no replot.
QCheckBox* checkbox(QVBoxLayout* panel, const char* caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

}  // namespace

// The copy in texts_ holds only pointers, and takeselection reads them long after construction, so
// the strings passed in must live as long as the window; literals do.
TconstrainedForm::TconstrainedForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                                   QSize graphsize, const Texts& texts)
    : TordinationForm(owner, caption, helppage, size), texts_(texts) {
    // This call sets panel, to which all the controls below are added, so it comes first.
    PaintBox1 = addgraphtab("Scatter plot", graphsize, "PaintBox1", &panel);
    pc1Combo = addcaptionedcombo(panel, "X axis:", "pc1Combo");
    pc2Combo = addcaptionedcombo(panel, "Y axis:", "pc2Combo");
    rowCheck = checkbox(panel, "Row (site) dots", "rowCheck", true);
    rowlabelsCheck = checkbox(panel, "Row labels", "rowlabelsCheck", true);
    grouplabelsCheck = checkbox(panel, "Group labels", "grouplabelsCheck", false);
    grouplegendCheck = checkbox(panel, "Group legend", "grouplegendCheck", false);
    ellipseCheck = checkbox(panel, "95% ellipses", "ellipseCheck", false);
    convexCheck = checkbox(panel, "Convex hulls", "convexCheck", false);
    dotCheck = checkbox(panel, "Column (sp.) dots", "dotCheck", true);
    labelCheck = checkbox(panel, "Column labels", "labelCheck", true);
    triplotCheck = checkbox(panel, texts.triplotcaption, "triplotCheck", texts.triplotchecked);
    scalingCheck = checkbox(panel, "Scaling Type 2", "scalingCheck", false);
}

TconstrainedForm::~TconstrainedForm() = default;

// The box is returned unconnected: it has an effect only once it is passed to finishpanel in
// rescoring or connected by the derived window.
QCheckBox* TconstrainedForm::addbox(const char* caption, const char* name) {
    return checkbox(panel, caption, name, false);
}

QDoubleSpinBox* TconstrainedForm::addampspin(const char* caption, const char* name, double max) {
    panel->addWidget(new QLabel(caption));
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(0.5, max);
    s->setSingleStep(0.5);
    s->setDecimals(1);
    s->setValue(1.0);
    panel->addWidget(s);
    return s;
}

void TconstrainedForm::finishpanel(std::initializer_list<QDoubleSpinBox*> replotting,
                                   std::initializer_list<QCheckBox*> rescoring) {
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    // The stretch takes up the remaining height, so a control added after this point would land
    // below it, apart from the others.
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Scores", "TMSFNCGrid1");
    TMSFNCGrid2 = addgridtab("Eigenvalues", "TMSFNCGrid2");

    auto replot = [this] {
        if (computed) scatplot();
    };
    connect(pc1Combo, &QComboBox::currentIndexChanged, this, replot);
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, replot);
    for (QCheckBox* c : {rowCheck, rowlabelsCheck, grouplabelsCheck, grouplegendCheck, ellipseCheck, convexCheck,
                         dotCheck, labelCheck, triplotCheck})
        connect(c, &QCheckBox::toggled, this, replot);
    // The derived window must have assigned triplotSpin by now; without a sender the connection is
    // not made.
    connect(triplotSpin, &QDoubleSpinBox::valueChanged, this, replot);
    for (QDoubleSpinBox* s : replotting) connect(s, &QDoubleSpinBox::valueChanged, this, replot);
    auto rescore = [this] {
        if (!computed) return;
        // Plot and score table both depend on these options and are renewed together; the
        // eigenvalue table is left as it is.
        scatplot();
        fillgrid1();
    };
    connect(scalingCheck, &QCheckBox::toggled, this, rescore);
    for (QCheckBox* c : rescoring) connect(c, &QCheckBox::toggled, this, rescore);
}

// The new array stays in fresh until every check has passed. Each way out after the fetch either
// gives it up through freearray or refuse, or hands it to adoptarray. M, N, Nmyst and P are
// already overwritten when a refusal comes, so the caller must not use earlier results with them.
bool TconstrainedForm::takeselection() {
    // The explanatory variables are standardised by their standard
    // deviations, which squares of tiny values leave at zero.
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    if (!fresh) return false;
    const std::optional<int> entry = inputInteger(texts_.inputtitle, texts_.inputprompt);
    if (!entry) {
        mainForm->freearray(fresh);
        return false;
    }
    M = *entry;
    N = fresh->numrows;
    // An M below 2 is refused below; it must not overflow the column count
    // on the way.
    P = M < 2 ? 0 : fresh->numcolumns - M;
    Nmyst = 0;
    // With more variables than columns there is nothing to count over. For 5 columns and M = 7, P
    // is -2, the count is skipped and the size check below refuses the selection.
    if (M <= fresh->numcolumns) {
        Nmyst = countmysteryrows(*fresh, M);
        // A negative count reports mystery rows that are not all at the bottom.
        if (Nmyst < 0) {
            refuse(fresh, texts_.mysterymessage);
            return false;
        }
        // From here N counts active rows only: 12 rows with 2 mystery rows give N = 10, and the
        // full number is N + Nmyst. The minimum below therefore applies to active rows, so 3 rows
        // of which 2 are mystery rows are refused.
        N -= Nmyst;
    }
    if (N < 2 || M < 2 || P < 2) {
        refuse(fresh, texts_.toofewmessage);
        return false;
    }
    adoptarray(std::move(fresh));
    return true;
}

// Expects numaxes to be set and err to be cleared by the caller: nothing here resets err, and an
// old failure would discard a good result.
void TconstrainedForm::showfirst() {
    for (QComboBox* c : {pc1Combo, pc2Combo}) {
        // Clearing and refilling emit currentIndexChanged, which could start a replot from a
        // half-filled box.
        const QSignalBlocker block(c);
        c->clear();
        for (int k = 1; k <= numaxes; ++k) c->addItem(QString("Axis %1").arg(k));
        // The plot opens with axis 1 against axis 2; with a single axis both boxes show Axis 1, a
        // case scatplot treats separately.
        c->setCurrentIndex(c == pc2Combo && numaxes > 1 ? 1 : 0);
    }
    show();
    compute();
    if (err != 0) computationfailed();
}

void TconstrainedForm::computationfailed() {
    // The plot reads arr for its column names, so computed must be false when the data is
    // released.
    mainForm->freearray(arr);
    hide();
}

void TconstrainedForm::clearscores() {
    // Cleared before the call of scatplot below, which then empties the plot instead of drawing
    // the old scores again.
    computed = false;
    TMSFNCGrid1->setcells(0, 0, {});
    TMSFNCGrid2->clearContents();
    scatplot();
}

// The grid keeps the sections and asks for each text by column k and row, so whatever the cell
// functions refer to must outlive this call. With 5 species, 10 sites and 3 variables without
// captions there are 1 + 5 + 10 + 3 = 19 rows.
void TconstrainedForm::setscoresections(int axes, std::vector<ScoreSection> sections) {
    int rows = 1;
    for (const ScoreSection& s : sections) rows += (s.caption.isEmpty() ? 0 : 1) + static_cast<int>(s.names.size());
    TMSFNCGrid1->setcells(axes + 1, rows, [sections = std::move(sections)](int k, int row) -> QString {
        if (row == 0) return k == 0 ? QString() : QString("Axis %1").arg(k);
        // Position within the sections, reduced by each one passed. In the case above, row 7
        // starts at 6; the 5 species leave 1, which is the second site.
        int at = row - 1;
        for (const ScoreSection& s : sections) {
            if (!s.caption.isEmpty()) {
                if (at == 0) return k == 0 ? s.caption : QString();
                --at;
            }
            const int n = static_cast<int>(s.names.size());
            if (at < n) {
                if (k == 0) return s.names[at];
                // Names are indexed from 0 but cell counts from 1. A section with fewer axes than
                // the table leaves its remaining columns empty.
                return k <= s.axes ? s.cell(at + 1, k) : QString();
            }
            at -= n;
        }
        return QString();
    });
}

void TconstrainedForm::scatplot() {
    int a = 0, b = 0;
    // The lambda lets the paint box ask for this same drawing again; a and b receive the chosen
    // axes.
    grcontext* plot = beginscoreplot(PaintBox1, [this] { scatplot(); }, computed, pc1Combo, pc2Combo, "Axis",
                                     grouplegendCheck->isChecked(), a, b);
    if (!plot) return;
    grcontext& g = *plot;
    // One constrained axis (two species, or one variable): the scores lie
    // along it alone. Plotted against itself they made a diagonal under
    // two axes both called Axis 1; they stand on the axis instead, with no
    // second one drawn.
    const bool oneaxis = numaxes < 2;
    g.novertaxis = oneaxis;
    if (oneaxis) g.ylabeltext.clear();
    const auto along = [oneaxis](double score) { return oneaxis ? 0.0 : score; };

    if (dotCheck->isChecked() || labelCheck->isChecked()) {
        TarrayD x(static_cast<std::size_t>(P) + 1), y(static_cast<std::size_t>(P) + 1);
        for (int j = 1; j <= P; ++j) {
            x[j] = columnplotscore(j, a);
            y[j] = along(columnplotscore(j, b));
        }
        if (dotCheck->isChecked()) plotxy(g, x, y, 0xFF0000FFu, false);
        QStringList names;
        // The list names all columns of the table, and the offset M in the call below skips the
        // variables: with M = 3, point 1 gets the name of column 4.
        for (int j = 1; j <= arr->numcolumns; ++j) names << colname(j);
        plotlabelsoffset(g, x, y, 0xFF0000FFu, names, M, labelCheck->isChecked(), false);
    }
    if (rowCheck->isChecked() || rowlabelsCheck->isChecked()) {
        // The arrays cover every row, so that point i keeps matching row name i even when fewer
        // sites are plotted; the others stay MISSING.
        const int rows = N + Nmyst;
        const int shown = plottedsites();
        TarrayD x(static_cast<std::size_t>(rows) + 1, MISSING), y(static_cast<std::size_t>(rows) + 1, MISSING);
        for (int i = 1; i <= shown; ++i) {
            x[i] = sitescore(i, a);
            y[i] = along(sitescore(i, b));
        }
        if (rowCheck->isChecked()) plotscoresymbols(g, x, y);
        // Every row is a site.
        plotlabels(g, x, y, 0xFF000000u, rownames_, rowlabelsCheck->isChecked(), false);
        // The group layers use these site coordinates and so are drawn only when site dots or row
        // labels are on.
        plotgrouplayers(*this, g, x, y);
    }
    if (triplotCheck->isChecked()) {
        // The vectors are correlations, at most 1 long, among scores of
        // several units: they are drawn to three quarters of the plot's
        // reach from the origin on the side where they have least room
        // (times the amplitude asked for), the plot of the points alone
        // taken with equal units along both axes, so that their names
        // stand apart among the points rather than over each other in the
        // middle.
        std::vector<QPointF> tips;
        for (int i = 1; i <= M; ++i) tips.emplace_back(envscore(i, a), along(envscore(i, b)));
        double fill = 1;
        // Without points there is no scale to measure against, so fill stays 1 and the spin alone
        // sets the length.
        if (!g.grobjects.empty()) {
            // This first scaling must run before the arrows are added, so that it measures the
            // points alone; the one at the end takes in the arrows as well.
            autoscale(g, true, true);
            fill = arrowfillisometric(g.xscalestart, g.xscaleend, g.yscalestart, g.yscaleend,
                                      (g.xscaleend - g.xscalestart) * g.scalex, (g.yscaleend - g.yscalestart) * g.scaley, tips);
        }
        // With the spin at 2 and a fill of 1.5 the factor is 3, and a correlation of 0.4 is drawn
        // at 1.2. One factor serves both directions and all variables, so angles and relative
        // lengths are kept.
        const double amp = triplotSpin->value() * fill;
        for (int i = 1; i <= M; ++i)
            addbiplotarrow(g, tips[static_cast<std::size_t>(i - 1)].x() * amp, tips[static_cast<std::size_t>(i - 1)].y() * amp,
                           1, 0xFF008000u, 0xFF0000FFu, colname(i));
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
    keeproomforlabels(PaintBox1);
}

}  // namespace stelk
