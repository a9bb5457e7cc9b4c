#include "analyses/clustering/mantelUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/matrixroom.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/reportview.h"

namespace stelk {

void standardize(TarrayDD& c, int n) {
    const double P = n * (n - 1) / 2.0;
    double mean = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) mean += c[i][j];
    mean /= P;
    double S = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            c[i][j] -= mean;
            S += c[i][j] * c[i][j];
        }
    const double sd = std::sqrt(S / (P - 1));
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            c[i][j] /= sd;
            c[j][i] = c[i][j];
        }
}

double matrixcorr(const TarrayDD& c1, const TarrayDD& c2, int n) {
    double s = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) s += c1[i][j] * c2[i][j];
    return s / (n * (n - 1) / 2.0 - 1);
}

namespace {

// The correlation of matrix 1 read through the arrangement `at` (row i of
// the rearranged matrix is row at[i] of the original) with matrix 2.
double permutedcorr(const TarrayDD& c1, const TarrayI& at, const TarrayDD& c2, int n) {
    double s = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) s += c1[at[i]][at[j]] * c2[i][j];
    return s / (n * (n - 1) / 2.0 - 1);
}

void blockmatrix(const MantelBlock& b, int n, int k, TarrayDD& c) {
    if (!blockdistances(b.data, n, b.columns, b.dist, c))
        throw StelkError(QString("Error computing matrix %1").arg(k).toStdString());
    standardize(c, n);
}

}  // namespace

MantelTestResult manteltest(const MantelBlock& b1, const MantelBlock& b2, const MantelBlock* b3, int n,
                        int permutations, const std::function<void(int)>& progress) {
    TarrayDD c1, c2, c3;
    blockmatrix(b1, n, 1, c1);
    blockmatrix(b2, n, 2, c2);
    if (b3) blockmatrix(*b3, n, 3, c3);
    MantelTestResult r;
    const double r12 = matrixcorr(c1, c2, n);
    double r23 = 0;
    if (!b3) {
        r.R = r12;
    } else {
        const double r13 = matrixcorr(c1, c3, n);
        r23 = matrixcorr(c2, c3, n);
        r.R = (r13 == 1 || r23 == 1) ? 0
                                     : (r12 - r13 * r23) / (std::sqrt(1 - r13 * r13) * std::sqrt(1 - r23 * r23));
    }
    // Swapping rows and columns a and b of matrix 1 is the same as swapping
    // entries a and b of the arrangement it is read through.
    TarrayI at(n + 1);
    for (int i = 1; i <= n; ++i) at[i] = i;
    const long long c = permutationcount(
        permutations, r.R, at, [&](TarrayI& perm) { exchangelabels(perm, n, n); },
        [&](const TarrayI& perm) {
            const double p12 = permutedcorr(c1, perm, c2, n);
            if (!b3) return p12;
            const double p13 = permutedcorr(c1, perm, c3, n);
            if (p13 == 0) return 0.0;
            return (p12 - p13 * r23) / (std::sqrt(1 - p13 * p13) * std::sqrt(1 - r23 * r23));
        },
        // Each permutation reads a whole n x n matrix: on large matrices a
        // thousand of them take many seconds, so the loop reports every 64.
        PermutationPace{progress ? PermutationYield([&](int i) {
            progress(static_cast<int>(100LL * i / permutations));
        })
                                 : PermutationYield(),
                        64});
    r.p = resamplingp(c, permutations);
    return r;
}

QString mantelreport(const MantelTestResult& r, bool partial, int permutations, const NumFormat& fmt) {
    QString s = QString("<b>Mantel test</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"200\">%1<br>").arg(permutations);
    s += partial ? "<b>Partial correlation <i>R</i>:</b><ind x=\"200\">" : "<b>Correlation <i>R</i>:</b><ind x=\"200\">";
    s += fmt(r.R, 4) + "<br>";
    s += "<b><i>p</i> (uncorr; onetailed):</b><ind x=\"200\">" + fmt(r.p, 4) + "<br>";
    return s;
}

TmantelForm::TmantelForm(QWidget* owner) : TanalysisForm(owner, "Mantel test", "manteltest.html", QSize(560, 340)) {
    QVBoxLayout* panel = reportwithpanel(contentLayout(), TMSFNCHTMLText1);
    corrCombo1 = makeindexcombo("corrCombo1", IndexList::WithGeographical);
    addlabelled(panel, "Similarity index 1", corrCombo1);
    corrCombo2 = makeindexcombo("corrCombo2", IndexList::WithGeographical);
    addlabelled(panel, "Similarity index 2", corrCombo2);
    Label2 = new QLabel("Similarity index 3");
    Label2->setObjectName("Label2");
    Label2->setEnabled(false);
    panel->addWidget(Label2);
    corrCombo3 = makeindexcombo("corrCombo3", IndexList::GeographicalForTamura);
    corrCombo3->setEnabled(false);
    panel->addWidget(corrCombo3);
    nNumber = makecountbox("nNumber", 1, 1000000);
    addlabelled(panel, "Permutation N:", nNumber);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    panel->addStretch();
    connect(recomputeButton, &QPushButton::clicked, this, &TmantelForm::compute);
}

TmantelForm::~TmantelForm() = default;

QWidget* TmantelForm::currentOutput() const { return TMSFNCHTMLText1; }

int TmantelForm::findN(int startrow, int endrow) const {
    for (int c = Ntotal_; c >= 1; --c)
        for (int r = startrow; r <= endrow; ++r)
            if (!ismissing(arr_[r][c])) return c;
    return 0;
}

void TmantelForm::execute() {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return;
    const int M = arr->numrows;
    QString refusal;
    int m[4] = {0, 0, 0, 0};
    if (M < 6)
        refusal = "At least 6 rows required";
    else if (arr->numgroups != 1)
        refusal = "One group column required";
    else if (arr->numgroups1 != 2 && arr->numgroups1 != 3)
        refusal = "Two or three groups required";
    else {
        for (int i = 1; i <= M; ++i) {
            const int g = arr->group1nums[i];
            if (g >= 1 && g <= 3) ++m[g];
        }
        if (!(m[1] == m[2] && (m[3] == 0 || m[3] == m[1])))
            refusal = "The groups must have equal numbers of rows";
    }
    if (refusal.isEmpty()) refusal = pairmatrixrefusal(m[1]);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    arr_ = arr->arr;
    Ntotal_ = arr->numcolumns;
    datatypes_ = arr->datatypes;
    M1 = m[1];
    M2 = m[2];
    M3 = m[3];
    N1 = findN(1, M1);
    N2 = findN(M1 + 1, M1 + M2);
    N3 = M3 > 0 ? findN(M1 + M2 + 1, M1 + M2 + M3) : 0;
    Label2->setEnabled(M3 > 0);
    corrCombo3->setEnabled(M3 > 0);
    mainForm->freearray(arr);
    show();
}

void TmantelForm::compute() {
    if (M1 == 0 || processing) return;
    const int n = M1;
    auto block = [&](int first, int columns, QComboBox* combo, MantelBlock& b) {
        std::vector<int> rows(n);
        for (int i = 0; i < n; ++i) rows[i] = first + i;
        const DistIndex index = comboindex(combo);
        // rowblock refuses a user-supplied matrix narrower than the block.
        b.data = rowblock(arr_, rows, columns, index);
        b.columns = blockcolumns(n, columns, index);
        return distancechoice(this, index, datatypes_, b.dist);
    };
    MantelBlock b1, b2, b3;
    try {
        if (!block(1, N1, corrCombo1, b1) || !block(M1 + 1, N2, corrCombo2, b2)) return;
        if (M3 > 0 && !block(M1 + M2 + 1, N3, corrCombo3, b3)) return;
    } catch (const std::exception& e) {
        showError(errortext(e));
        return;
    }
    // The permutations run with the bar and Stop; a stopped test keeps the
    // previous report.
    const int permutations = nNumber->value();
    MantelTestResult r;
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            r = manteltest(b1, b2, M3 > 0 ? &b3 : nullptr, n, permutations, progress);
        },
        {recomputeButton, corrCombo1, corrCombo2, corrCombo3, nNumber});
    if (done) TMSFNCHTMLText1->setReport(mantelreport(r, M3 > 0, permutations, resultformat()));
}

}  // namespace stelk
