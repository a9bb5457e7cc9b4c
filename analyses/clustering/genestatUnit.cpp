#include "analyses/clustering/genestatUnit.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"

namespace stelk {

namespace {

bool istransition(double a, double b) {
    return (a == 1 && b == 4) || (a == 4 && b == 1) || (a == 2 && b == 3) || (a == 3 && b == 2);
}

}  // namespace

GeneStats genestats(const TarrayDD& arr, int n, int L) {
    GeneStats s;
    s.L = L;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= L; ++j) {
            const double v = arr[i][j];
            if (ismissing(v)) s.gap += 1;
            else if (v == 1) s.A += 1;
            else if (v == 2) s.T += 1;
            else if (v == 3) s.C += 1;
            else if (v == 4) s.G += 1;
        }
    for (double* c : {&s.gap, &s.A, &s.T, &s.C, &s.G}) *c /= n;

    for (int j = 1; j <= L; ++j)
        for (int i = 2; i <= n; ++i)
            if (arr[i][j] != arr[1][j]) {
                ++s.polymorphic;
                break;
            }

    double sump = 0, sumjc = 0, sumP = 0, sumQ = 0, maxjc = 0;
    bool jcdefined = true;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            int m = 0, D = 0, S = 0;
            for (int k = 1; k <= L; ++k) {
                const double a = arr[i][k], b = arr[j][k];
                if (ismissing(a) || ismissing(b)) continue;
                ++m;
                if (a != b) {
                    ++D;
                    if (istransition(a, b)) ++S;
                }
            }
            if (m == 0) continue;
            ++s.pairs;
            const double p = static_cast<double>(D) / m;
            sump += p;
            sumP += static_cast<double>(S) / m;
            sumQ += static_cast<double>(D - S) / m;
            if (p < 0.75) {
                const double d = -0.75 * std::log(1 - 4 * p / 3);
                sumjc += d;
                if (d > maxjc) maxjc = d;
            } else {
                jcdefined = false;
            }
        }
    if (s.pairs == 0) return s;
    s.p = sump / s.pairs;
    s.P = sumP / s.pairs;
    s.Q = sumQ / s.pairs;
    if (jcdefined) {
        s.jc = sumjc / s.pairs;
        s.jcmax = maxjc;
    }
    if (s.Q > 0) s.R = s.P / s.Q;
    return s;
}

TgenestatForm::TgenestatForm(QWidget* owner)
    : TanalysisForm(owner, "Genetic sequence statistics", "genestat.html", QSize(453, 328)) {
    statGrid = makeResultGrid("statGrid", this);
    statGrid->horizontalHeader()->setDefaultSectionSize(150);
    setgridsize(statGrid, 2, 13);
    contentLayout()->addWidget(statGrid);
}

TgenestatForm::~TgenestatForm() = default;

QWidget* TgenestatForm::currentOutput() const { return statGrid; }

void TgenestatForm::execute() {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    const GeneStats s = genestats(arr->arr, arr->numrows, arr->numcolumns);
    mainForm->freearray(arr);
    static const char* labels[13] = {"Total length",        "Polymorphic sites",     "Average gap",
                                     "Average A",           "Average T or U",        "Average C",
                                     "Average G",           "Average p dist",        "Av. Jukes-Cantor d",
                                     "Max Jukes-Cantor d",  "Av. transitions (P)",   "Av. transversions (Q)",
                                     "R=P/Q"};
    const double values[13] = {0, 0, s.gap, s.A, s.T, s.C, s.G, s.p, s.jc, s.jcmax, s.P, s.Q, s.R};
    statGrid->setUpdatesEnabled(false);
    for (int r = 0; r < 13; ++r) {
        setgridcell(statGrid, 0, r, labels[r]);
        if (r >= 2)
            setgridcell(statGrid, 1, r,
                        ismissing(values[r]) ? QString("Undefined") : mainForm->myfloat(values[r], 4, 2));
    }
    setgridcell(statGrid, 1, 0, QString::number(s.L));
    setgridcell(statGrid, 1, 1, QString::number(s.polymorphic));
    statGrid->setUpdatesEnabled(true);
    show();
}

}  // namespace stelk
