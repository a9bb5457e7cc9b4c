/*
 * Takes the selected table, runs the repeated-measures tests on it and spreads the results over
 * four tabs. execute checks the table, computes into a local result set under the progress bar,
 * and only after a complete run replaces the stored table and refills the tabs. The pairwise
 * Wilcoxon matrices stay in members, so that a change in the combo box redraws their grid without
 * computing again. Those matrices and arr belong to the same run and have to be replaced together.
 */
#include "analyses/univariate/onewayrepmeasUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/valuerange.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Every number of this window is written in the general format with the
// locale's decimal mark, whatever the sheet's decimal-mark setting.
QString localefloat(double v, int precision) { return myfloat(v, precision, 2, 0); }

}  // namespace

TonewayrepmeasForm::TonewayrepmeasForm(QWidget* owner)
    : TanalysisForm(owner, "Several-sample repeated measures tests", "onewayrepmeas.html", QSize(680, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    // Stores the new tab through the reference to its member and returns the tab's layout. The
    // order of the calls fixes the tab indexes that currentOutput relies on.
    auto page = [this](QWidget*& tab, const char* name, const char* caption) {
        tab = new QWidget;
        tab->setObjectName(name);
        TabControl1->addTab(tab, caption);
        return new QVBoxLayout(tab);
    };
    QVBoxLayout* v = page(TabItemANOVA, "TabItemANOVA", "Repeated-measures ANOVA");
    anova_HTMLText = new TreportView;
    anova_HTMLText->setObjectName("anova_HTMLText");
    anova_HTMLText->setReport("Computing ...");
    v->addWidget(anova_HTMLText);

    v = page(TabItemTukey, "TabItemTukey", "Tukey's pairwise");
    Label2 = new QLabel("Tukey's Q below the diagonal, p(same) above the diagonal. Significant comparisons are pink.");
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    v->addWidget(Label2);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    v->addWidget(TMSFNCGrid1, 1);

    v = page(TabItemFriedman, "TabItemFriedman", "Friedman test");
    friedman_HTMLText = new TreportView;
    friedman_HTMLText->setObjectName("friedman_HTMLText");
    v->addWidget(friedman_HTMLText);

    v = page(TabItemWilcoxon, "TabItemWilcoxon", "Wilcoxon pairwise");
    mannwhitCombo = new QComboBox;
    mannwhitCombo->setObjectName("mannwhitCombo");
    // The position of a caption is its meaning: fillwilcox tests the index 0 to 3, not the text.
    for (const char* caption : repmeasWilcoxCaptions) mannwhitCombo->addItem(caption);
    mannwhitCombo->setCurrentIndex(0);
    v->addWidget(mannwhitCombo);
    TMSFNCGrid2 = makeResultGrid("TMSFNCGrid2");
    v->addWidget(TMSFNCGrid2, 1);

    TabControl1->setCurrentIndex(0);
    contentLayout()->addWidget(TabControl1);
    // Connected last, so filling the list and setting its index above do not trigger a redraw.
    connect(mannwhitCombo, &QComboBox::currentIndexChanged, this, &TonewayrepmeasForm::mannwhitComboChange);
}

TonewayrepmeasForm::~TonewayrepmeasForm() = default;

QWidget* TonewayrepmeasForm::currentOutput() const {
    QWidget* const outputs[] = {anova_HTMLText, TMSFNCGrid1, friedman_HTMLText, TMSFNCGrid2};
    // Same order as the tabs. The clamp turns the index -1 of a tab widget without a current page
    // into 0.
    return outputs[std::clamp(TabControl1->currentIndex(), 0, 3)];
}

// Reads arr, so execute has to store the new table before any grid is labelled.
QStringList TonewayrepmeasForm::names() const {
    QStringList list;
    for (const std::string& s : arr->colnames) list << QString::fromStdString(s);
    return list;
}

void TonewayrepmeasForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    // Stricter than repmeasanova itself, which accepts two subjects.
    if (fresh->numcolumns < 2 || fresh->numrows < 3) {
        showError("Need at least two columns and three rows for repeated-measures ANOVA");
        mainForm->freearray(fresh);
        return;
    }
    for (int i = 1; i <= fresh->numrows; ++i)
        for (int j = 1; j <= fresh->numcolumns; ++j)
            if (ismissing(fresh->arr[i][j])) {
                showError("Missing values not supported for repeated measures ANOVA");
                mainForm->freearray(fresh);
                return;
            }
    // Reached only with an accepted table; a refused one leaves the window as it was.
    show();
    // The permutations and the pairwise tests of a large table take long:
    // they run with the bar and Stop, and the tabs keep what they show until
    // the new results are complete.
    RepmeasResults res;
    // Refers into fresh, which therefore stays in place until the run has ended.
    const TarrayDD& x = fresh->arr;
    const bool done = runbusy([&](const BusyProgress& progress) {
        res.anova = repmeasanova(x);
        if (!res.anova.novariance) {
            // Widened before the multiplication: 50000 x 50000 cells would overflow an int.
            res.anova.nperm = permutationsfor(repmeasPermutations, static_cast<long long>(x.rows()) * x.cols());
            // Needs F, the grand mean and the between-subjects sum of squares from repmeasanova.
            // With 9999 permutations and none reaching F, p is 1/10000 = 0.0001.
            res.anova.permp =
                repmeaspermutest(x, res.anova.F, res.anova.totmean, res.anova.SSS, res.anova.nperm, progress);
            res.tukey = repmeastukey(res.anova, progress);
        }
        // The rank tests run even when a treatment has no variance and the ANOVA and Tukey parts
        // are skipped.
        res.friedman = repmeasfriedman(x);
        res.wilcoxon = repmeaswilcoxonpairs(x, progress);
    });
    // After a stop, arr, the matrices and the tabs all still hold the previous run.
    if (!done) return;
    arr = std::move(fresh);
    fillanova(res);
    friedman_HTMLText->setReport(repmeasfriedmanreport(res.friedman, localefloat));
    pairwisegrid(TMSFNCGrid2, names());
    wilcoxP = std::move(res.wilcoxon.P);
    wilcoxbonfP = std::move(res.wilcoxon.bonfP);
    wilcoxW = std::move(res.wilcoxon.W);
    seqbonfsig = std::move(res.wilcoxon.seqbonf);
    fillwilcox();
}

void TonewayrepmeasForm::fillanova(const RepmeasResults& res) {
    // A table without variance leaves the ANOVA tab at its first text and
    // the Tukey grid empty.
    TMSFNCGrid1->clearContents();
    // Done before the early return, so no Tukey results of an earlier table remain beside the
    // message.
    setgridsize(TMSFNCGrid1, 0, 0);
    if (res.anova.novariance) {
        anova_HTMLText->setReport("Computing ...");
        showError("Column contains all equal values (no variance)");
        return;
    }
    const RepmeasAnova& a = res.anova;
    anova_HTMLText->setReport(repmeasanovareport(a, localefloat));
    pairwisegrid(TMSFNCGrid1, names());
    for (int i = 0; i < a.k; ++i)
        for (int j = i + 1; j < a.k; ++j) {
            // The grid takes column before row. For i = 0, j = 2, Q goes to column 1, row 3, below
            // the diagonal, and p to column 3, row 1, above it.
            setgridcell(TMSFNCGrid1, i + 1, j + 1, localefloat(res.tukey.Q[i][j], 4));
            setgridcell(TMSFNCGrid1, j + 1, i + 1, localefloat(res.tukey.p[i][j], 4));
            if (res.tukey.p[i][j] < 0.05) setgridfill(TMSFNCGrid1, j + 1, i + 1, significantFill);
        }
}

// Redraws the grid for the current display choice, from the stored matrices alone. The grid must
// already have its size and names from pairwisegrid.
void TonewayrepmeasForm::fillwilcox() {
    // No run has been completed yet, so there is nothing to show.
    if (!arr) return;
    const int k = arr->numcolumns;
    const int item = std::clamp(mannwhitCombo->currentIndex(), 0, 3);
    for (int c = 1; c <= k; ++c)
        for (int r = 1; r <= k; ++r) {
            // Clears the pink left by the previous choice, since cells are only ever coloured
            // further down.
            setgridfill(TMSFNCGrid2, c, r, plainFill);
            if (c == r) continue;
            // Choices 0 and 1 both show the uncorrected p and differ only in which cells turn
            // pink.
            const TarrayDD& shown = item == 2 ? wilcoxbonfP : item == 3 ? wilcoxW : wilcoxP;
            setgridcell(TMSFNCGrid2, c, r, localefloat(shown[c][r], 4));
            // With four treatments there are six pairs, so p = 0.02 is pink under choice 0 but not
            // under choice 2, where it becomes 0.12. W is not a probability and is never marked.
            const bool pink = item == 0   ? wilcoxP[c][r] < 0.05
                              : item == 1 ? static_cast<bool>(seqbonfsig[c][r])
                              : item == 2 ? wilcoxbonfP[c][r] < 0.05
                                          : false;
            if (pink) setgridfill(TMSFNCGrid2, c, r, significantFill);
        }
}

void TonewayrepmeasForm::mannwhitComboChange() { fillwilcox(); }

}  // namespace stelk
