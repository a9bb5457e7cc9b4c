/*
 * Carries a group test from the selected rows to its pairwise results. groupedselection delivers a
 * checked selection, distancechoice fixes the index, rowblock cuts out the rows of all groups or
 * of one pair, and blockdistances turns that block into a matrix. The p values then go into a
 * PairTable, by init, set for each pair and mark, in that order, and fillpairgrid displays it. The
 * remaining functions build the controls and set the pace of the permutation loops.
 */
#include "forms/multitest.h"

#include "forms/optioncolumn.h"
#include "forms/valuerange.h"

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/mixeddistForm.h"
#include "forms/negativecounts.h"
#include "forms/valuerange.h"
#include "platform/dialogs.h"

#include "forms/analysisForm.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "forms/matrixroom.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"

namespace stelk {

// Geographical is skipped where the table lists it and put in at Tamura instead, so its place
// depends on the list asked for and not on the table's order.
std::vector<DistIndex> indexlist(IndexList list) {
    std::vector<DistIndex> out;
    for (const DistIndexInfo& info : distIndexTable) {
        if (info.index == DistIndex::Geographical) continue;
        if (info.index == DistIndex::Tamura && list == IndexList::GeographicalForTamura) {
            out.push_back(DistIndex::Geographical);
            continue;
        }
        out.push_back(info.index);
        if (info.index == DistIndex::Tamura && list == IndexList::WithGeographical)
            out.push_back(DistIndex::Geographical);
    }
    return out;
}

QComboBox* makeindexcombo(const char* name, IndexList list) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (DistIndex i : indexlist(list)) c->addItem(distindexcaption(i));
    c->setCurrentIndex(0);
    return c;
}

// Goes by the caption, because the same position can mean different indices in different lists.
DistIndex comboindex(const QComboBox* combo) { return distindexfromcaption(combo->currentText().toStdString()); }

// The checks run in order and the first failure gives the message. A refused selection is released
// here; otherwise the caller owns the result.
TmyarrayP groupedselection(int minrows, const QString& rowsmessage, int matrices) {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return nullptr;
    QString refusal;
    if (const char* r = magnituderefusal(arr->arr, arr->numrows, arr->numcolumns))
        refusal = r;
    else if (arr->numrows < minrows)
        refusal = rowsmessage;
    else if (arr->numgroups1 < 2)
        refusal = "At least two groups required";
    else
        for (int i = 1; i <= arr->numrows && refusal.isEmpty(); ++i)
            if (arr->group1nums[i] == MISSING_INT) refusal = "Group column can not contain unknown values";
    if (refusal.isEmpty()) refusal = pairmatrixrefusal(arr->numrows, "distance matrix", matrices);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return nullptr;
    }
    return arr;
}

bool distancechoice(QWidget* owner, DistIndex index, const std::vector<std::string>& datatypes, DistanceChoice& choice) {
    // The reset also makes a new datachecked flag, so each computation can give its warning about
    // the data once more.
    choice = DistanceChoice{};
    choice.index = index;
    if (index != DistIndex::Mixed) return true;
    choice.mixed.datatypes = datatypes;
    // The one Mixed dialog of the program, made for these column types.
    choice.mixed.choices = choosemixedindices(datatypes, owner);
    return true;
}

namespace {

bool userindex(DistIndex index) { return index == DistIndex::UserSimilarity || index == DistIndex::UserDistance; }

}  // namespace

// Must agree with the width rowblock gives its block, since blockdistances is told this number as
// m.
int blockcolumns(int n, int m, DistIndex index) { return userindex(index) ? n : m; }

// For a user-supplied matrix the listed rows also serve as column numbers, hence the test of r
// against m. Rows {2, 5} give a 2 x 2 block in which block[1][2] is data[2][5]; for the other
// indices it would be data[2][2].
TarrayDD rowblock(const TarrayDD& data, const std::vector<int>& rows, int m, DistIndex index) {
    const int n = static_cast<int>(rows.size());
    const bool square = userindex(index);
    if (square)
        for (int r : rows)
            if (r > m)
                throw StelkError(
                    "A user-supplied distance or similarity matrix must be square: select as many columns as rows");
    const int cols = square ? n : m;
    TarrayDD block(n + 1, cols + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= cols; ++j) block[i][j] = data[rows[i - 1]][square ? rows[j - 1] : j];
    return block;
}

bool blockdistances(const TarrayDD& block, int n, int m, const DistanceChoice& choice, TarrayDD& dist, DistForm form) {
    // The first block computed with a choice, or with a copy of it, is the one checked. The block
    // of all rows should therefore come first, or negative counts outside the first pair would go
    // unmentioned.
    std::call_once(*choice.datachecked, [&] { warnnegativecounts(block, n, m, choice.index); });
    int err = 0;
    indexmatrix(block, dist, n, m, choice.index, form, err, false,
                choice.index == DistIndex::Mixed ? &choice.mixed : nullptr);
    return err == 0;
}

std::vector<int> allrows(int n) {
    std::vector<int> r(n);
    for (int i = 0; i < n; ++i) r[i] = i + 1;
    return r;
}

// Untested pairs start with the marker in p and bonf and with NaN in stat, which fillpairgrid
// shows as empty cells.
void PairTable::init(int groups) {
    k = groups;
    p = TarrayDD(k + 1, k + 1, untested);
    bonf = TarrayDD(k + 1, k + 1, untested);
    stat = TarrayDD(k + 1, k + 1, NAN);
    seq.assign(k + 1, std::vector<bool>(k + 1, false));
}

// Both halves are written, so a and b may come in either order. The correction uses the number of
// pairs from init: with 4 groups there are 6, so p = 0.02 becomes 0.12.
void PairTable::set(int a, int b, double pvalue, double statistic) {
    p[a][b] = p[b][a] = pvalue;
    bonf[a][b] = bonf[b][a] = bonferronip(pvalue, pairs());
    stat[a][b] = stat[b][a] = statistic;
}

// Call it after the last set, because the marks depend on all the p values together and a later
// set does not renew them. Groups count from 1 here and from 0 in q, so pair (3, 1) is read from
// q[2][0].
void PairTable::mark() {
    // holmflags works on 0-based p of the lower triangle; untested pairs
    // never qualify.
    std::vector<std::vector<double>> q(k, std::vector<double>(k, 2.0));
    for (int a = 2; a <= k; ++a)
        for (int b = 1; b < a; ++b) q[a - 1][b - 1] = p[a][b] == untested ? 2.0 : p[a][b];
    const auto flags = holmflags(q);
    seq.assign(k + 1, std::vector<bool>(k + 1, false));
    for (int a = 2; a <= k; ++a)
        for (int b = 1; b < a; ++b) seq[a][b] = seq[b][a] = flags[a - 1][b - 1];
}

QStringList paircaptions(const QString& statcaption) {
    return {"p-values, uncorrected significance", "p-values, sequential Bonferroni significance",
            "Bonferroni-corrected p values", statcaption};
}

void fillpairgrid(QTableWidget* grid, const QStringList& names, const PairTable& t, int item, const NumFormat& fmt) {
    // Updates are held back until the grid is full, so that it is not repainted for each cell.
    grid->setUpdatesEnabled(false);
    pairwisegrid(grid, names);
    for (int r = 1; r <= t.k; ++r)
        for (int c = 1; c <= t.k; ++c) {
            setgridfill(grid, c, r, plainFill);
            if (r == c) continue;
            const double p = t.p[c][r];
            // Tested before anything is formatted, or the marker, being far below 0.05, would be
            // shown and painted as significant.
            if (p == PairTable::untested) {
                setgridcell(grid, c, r, "");
                continue;
            }
            // Items 0 and 1 show the same p and differ in their marks alone; the statistic is
            // never marked.
            double v = p;
            bool significant = false;
            switch (item) {
                case 0: significant = p < 0.05; break;
                case 1: significant = t.seq[c][r]; break;
                case 2:
                    v = t.bonf[c][r];
                    significant = v < 0.05;
                    break;
                default: v = t.stat[c][r];
            }
            setgridcell(grid, c, r, std::isnan(v) ? QString() : fmt(v, 4));
            if (significant) setgridfill(grid, c, r, significantFill);
        }
    grid->setUpdatesEnabled(true);
}

// A triangle of 1000 rows has 499,500 values, which gives 80 permutations a step. Up to 40,000
// values the step stays at 1000, and above forty million it is 1, never 0, so a loop advancing by
// it always moves on. The inner max keeps a count of zero from dividing.
int permutationstep(double cells) {
    // Some forty million values read take about a tenth of a second on one
    // core, and the batches of one step are shared among all cores.
    constexpr double valuesperstep = 4e7;
    const double step = std::floor(valuesperstep / std::max(cells, 1.0));
    return static_cast<int>(std::clamp(step, 1.0, 1000.0));
}

QSpinBox* makecountbox(const char* name, int minimum, int maximum, int value) {
    auto* b = new QSpinBox;
    b->setObjectName(name);
    // The range has to come before the value: a new spin box ends at 99 and would cut 9999 down to
    // that.
    b->setRange(minimum, maximum);
    b->setValue(value);
    return b;
}

// The widgets are made without a parent; they get one through the layout, once parent belongs to a
// widget. The report has the stretch, so it takes the extra width and the panel does not.
QVBoxLayout* reportwithpanel(QBoxLayout* parent, TreportView*& view, const QString& text) {
    auto* row = new QHBoxLayout;
    view = new TreportView;
    view->setObjectName("TMSFNCHTMLText1");
    view->setReport(text);
    row->addWidget(view, 1);
    auto* panel = new Toptioncolumn(170);
    auto* v = panel->column();
    row->addWidget(panel);
    parent->addLayout(row, 1);
    return v;
}

void addlabelled(QVBoxLayout* panel, const QString& caption, QWidget* control) {
    panel->addWidget(new QLabel(caption));
    panel->addWidget(control);
}

}  // namespace stelk
