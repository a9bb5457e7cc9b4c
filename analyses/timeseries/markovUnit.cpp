/*
 * Counts the steps between successive values in columns of numbers, then tests whether the next
 * value depends on the present one. execute counts the fetched columns once and keeps the result
 * in counts_; compute derives test_ from it according to the check box, and fillgrid shows one of
 * the four matrices the two hold. They have to run in that order, since each reads what the one
 * before stored. Matrices use indices from 1, while the state list starts at 0.
 */
#include "analyses/timeseries/markovUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/formats/document.h"
#include "app/mainUnit.h"
#include "forms/matrixroom.h"
#include "forms/optionpanel.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

MarkovCounts markovcounts(const Tcolumns& columns) {
    MarkovCounts c;
    for (const TcolumnP& col : columns.columnlist)
        for (int i = 1; i <= col->nall; ++i)
            if (col->vec[i] != MISSING) c.states.push_back(col->vec[i]);
    // unique drops only neighbouring duplicates, and the binary search in state needs ascending
    // order, so the sort has to come first.
    std::sort(c.states.begin(), c.states.end());
    c.states.erase(std::unique(c.states.begin(), c.states.end()), c.states.end());
    const int s = c.nsyms();
    // Every distinct value is a state, and the counts, the probabilities,
    // the expected counts and probabilities, a working copy and the copy
    // the table shows are each a square of them: a column of measurements
    // rather than of states has about as many states as values.
    PairMatrices room;
    room.rows = s;
    room.count = 6;
    room.what = "transition matrix";
    room.subject = formats::groupedNumber(s) + " states";
    // The refusal comes before the first square is allocated, so a column with too many distinct
    // values ends in a message.
    if (const QString r = room.refusal(); !r.isEmpty()) throw StelkError(r.toStdString());
    // Numbers states from 1, which leaves 0 free to mean "no state before this one": with states 2
    // and 5, state(5) is 2.
    auto state = [&](double v) {
        return static_cast<int>(std::lower_bound(c.states.begin(), c.states.end(), v) - c.states.begin()) + 1;
    };
    c.obsfreq = TarrayDD(static_cast<std::size_t>(s) + 1, static_cast<std::size_t>(s) + 1, 0.0);
    c.obsprob = c.obsfreq;
    for (const TcolumnP& col : columns.columnlist) {
        // Starting again at 0 keeps the last value of one column from pairing with the first of
        // the next. The column 2, 5, MISSING, 2 gives the steps 2 to 5 and 5 to 2.
        int prev = 0;
        for (int i = 1; i <= col->nall; ++i) {
            if (col->vec[i] == MISSING) continue;
            const int k = state(col->vec[i]);
            if (prev) c.obsfreq[prev][k] += 1;
            prev = k;
        }
    }
    c.obsrowtots = TarrayD(static_cast<std::size_t>(s) + 1, 0.0);
    for (int i = 1; i <= s; ++i) {
        for (int j = 1; j <= s; ++j) c.obsrowtots[i] += c.obsfreq[i][j];
        c.obsgrandtot += c.obsrowtots[i];
    }
    for (int i = 1; i <= s; ++i) {
        // A state seen only as the last present value of its columns has row total 0, and its
        // probabilities would be 0 / 0.
        if (c.obsrowtots[i] == 0) throw StelkError("Found states without successors - exiting");
        for (int j = 1; j <= s; ++j) c.obsprob[i][j] = c.obsfreq[i][j] / c.obsrowtots[i];
    }
    return c;
}

MarkovTest markovtest(const MarkovCounts& c, bool embedded) {
    MarkovTest t;
    const int s = c.nsyms();
    const std::size_t len = static_cast<std::size_t>(s) + 1;
    t.expfreq = TarrayDD(len, len, 0.0);
    t.expprob = TarrayDD(len, len, 0.0);
    if (!embedded) {
        for (int i = 1; i <= s; ++i)
            for (int j = 1; j <= s; ++j) {
                // The share of all steps that leave j serves as the probability of going to j, so
                // every row is alike. Row totals 6 and 4 give 0.6 and 0.4, and expfreq[1][2] = 0.4
                // * 6 = 2.4.
                t.expprob[i][j] = c.obsrowtots[j] / c.obsgrandtot;
                t.expfreq[i][j] = t.expprob[i][j] * c.obsrowtots[i];
            }
    } else {
        TarrayDD E = c.obsfreq;
        // The diagonal is only a starting guess, so observed repeats have no influence. The other
        // cells keep their counts throughout the passes.
        for (int i = 1; i <= s; ++i) E[i][i] = 1000;
        double T = 0;
        TarrayD r(len, 0.0);
        for (int pass = 0; pass < 30; ++pass) {
            T = 0;
            for (int i = 1; i <= s; ++i) {
                r[i] = 0;
                for (int j = 1; j <= s; ++j) r[i] += E[i][j];
                T += r[i];
            }
            // Each diagonal cell becomes what independence predicts from the current totals. With
            // two states and 4 steps each way, the first pass has r = 1004 and T = 2008 and sets
            // 502; later passes give 253, 128.5 and so on towards 4.
            for (int i = 1; i <= s; ++i) E[i][i] = T * (r[i] / T) * (r[i] / T);
        }
        for (int i = 1; i <= s; ++i) {
            double rowsum = 0;
            for (int j = 1; j <= s; ++j) {
                const double qq = (r[i] / T) * (r[j] / T);
                t.expprob[i][j] = i == j ? 0 : qq;
                t.expfreq[i][j] = i == j ? 0 : qq * T;
                rowsum += t.expprob[i][j];
            }
            // Without the diagonal a row sums to less than 1 and is rescaled: shares 0.5, 0.3 and
            // 0.2 give row 1 the products 0.15 and 0.10, which become 0.6 and 0.4. expfreq is not
            // rescaled. A single state has rowsum 0 and is left alone.
            if (rowsum > 0)
                for (int j = 1; j <= s; ++j) t.expprob[i][j] /= rowsum;
        }
    }
    for (int i = 1; i <= s; ++i)
        for (int j = 1; j <= s; ++j) {
            // The expected count on the embedded diagonal is 0 and must not become a divisor.
            if (embedded && i == j) continue;
            const double e = t.expfreq[i][j];
            t.chi2 += (c.obsfreq[i][j] - e) * (c.obsfreq[i][j] - e) / e;
        }
    // Four states give 9 degrees of freedom, or 5 when embedded. The product is taken in double
    // because it could exceed an int with very many states.
    t.df = static_cast<double>(s - 1) * (s - 1) - (embedded ? s : 0);
    // Without degrees of freedom (one state; two states embedded) there is
    // no test.
    if (t.df > 0) t.p = gammq(t.df / 2, t.chi2 / 2);
    return t;
}

// ---- Window half -------------------------------------------------------------------

TmarkovForm::TmarkovForm(QWidget* owner) : TtimeseriesForm(owner, "Markov chain", "markov.html", QSize(622, 391)) {
    setObjectName("markovForm");
    auto* row = new QHBoxLayout;
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(80);
    row->addWidget(TMSFNCGrid1, 1);
    auto* side = new QVBoxLayout;
    matrixCombo = addcombo(side, "Matrix",
                           {"Transition frequencies", "Transition probabilities", "Expected frequencies",
                            "Expected probabilities"},
                           0, "matrixCombo");
    embedCheck = addcheck(side, "Embedded (no repeats)", "embedCheck", false);
    chi2Label = addvaluelabel(side, "chi2:", "chi2Label", QString());
    pLabel = addvaluelabel(side, "p:", "pLabel", QString());
    side->addStretch();
    row->addLayout(side);
    contentLayout()->addLayout(row);
    setsingleoutput(TMSFNCGrid1);
    // Choosing another matrix only redraws, as both expected matrices are already in test_; the
    // check box changes the model and so needs compute first.
    connect(matrixCombo, &QComboBox::currentIndexChanged, this, &TmarkovForm::fillgrid);
    connect(embedCheck, &QCheckBox::toggled, this, [this] {
        compute();
        fillgrid();
    });
}

void TmarkovForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns < 1) return refuse(fresh, "No data selected");
    // Counting into a local leaves counts_ and test_ untouched when markovcounts throws.
    MarkovCounts c;
    try {
        c = markovcounts(*fresh);
    } catch (const StelkError& e) {
        refuse(fresh, QString::fromStdString(e.what()));
        // The window closes itself; a new one is never shown.
        close();
        return;
    }
    counts_ = std::move(c);
    adoptcolumns(std::move(fresh));
    compute();
    fillgrid();
    show();
}

void TmarkovForm::compute() {
    // The check box can be toggled before execute has stored any counts.
    if (counts_.nsyms() < 1) return;
    test_ = markovtest(counts_, embedCheck->isChecked());
    chi2Label->setText(mainForm->myfloat(test_.chi2, 4, 2));
    pLabel->setText(ismissing(test_.p) ? "-" : mainForm->myfloat(test_.p, 4, 2));
}

void TmarkovForm::fillgrid() {
    const int s = counts_.nsyms();
    if (s < 1) return;
    // The order must match the items of matrixCombo. The clamp turns the index -1 of an empty
    // choice into the first matrix.
    const TarrayDD* m[] = {&counts_.obsfreq, &counts_.obsprob, &test_.expfreq, &test_.expprob};
    // A column of hundreds of distinct values has a matrix of hundreds of
    // thousands of cells: the grid formats only those it shows, from its own
    // copy of the matrix and of the states.
    auto matrix = std::make_shared<const TarrayDD>(*m[std::clamp(matrixCombo->currentIndex(), 0, 3)]);
    auto states = std::make_shared<const std::vector<double>>(counts_.states);
    // The callback gets the column before the row. In a heading cell one of the two is 0, so i + j
    // - 1 is the position in the state list: row 3, column 0 reads states[2].
    TMSFNCGrid1->setcells(s + 1, s + 1, [matrix, states](int j, int i) -> QString {
        if (i == 0 && j == 0) return QString();
        // The state's value in the shortest general format.
        if (i == 0 || j == 0)
            return QLocale().toString((*states)[static_cast<std::size_t>(i + j - 1)], 'g', QLocale::FloatingPointShortest);
        return mainForm->myfloat((*matrix)[i][j], 4, 2);
    });
}

}  // namespace stelk
