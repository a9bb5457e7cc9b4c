/*
 * Turns a sheet selection into samples or x/y pairs for the analysis windows and holds rules they
 * apply to results. A selection is held through TcolumnsP: a refused one goes back through
 * freecolumns, and the caller's variable is assigned only after the checks have passed. xypairs
 * relies on alignbyrow, which re-bases columns through rowaligned, so values pair up by sheet row.
 * Arrays of cell values count from 1, while name lists and the p table count from 0.
 */
#include "forms/analysiscommon.h"

#include <QTableWidget>
#include <algorithm>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "platform/dialogs.h"
#include "forms/analysisForm.h"
#include "forms/valuerange.h"
#include "numlib/parallel.h"

namespace stelk {

NumFormat resultformat() {
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    return [dsep](double v, int precision) { return myfloat(v, precision, 2, dsep); };
}

// With B = 1000 the products 25.025 and 975.975 truncate to 25 and 975. With B = 10 the lower one
// truncates to 0, which the clamp lifts to 1. std::max keeps the clamp's bounds in order when B is
// 0.
BootPositions bootpositions(int B) {
    int b = static_cast<int>((B + 1) * 0.025);
    int c = static_cast<int>((B + 1) * 0.975);
    return {std::clamp(b, 1, std::max(B, 1)), std::clamp(c, 1, std::max(B, 1))};
}

std::vector<std::vector<bool>> holmflags(const std::vector<std::vector<double>>& p) {
    const int k = static_cast<int>(p.size());
    std::vector<std::vector<bool>> flag(k, std::vector<bool>(k, false));
    const int m = k * (k - 1) / 2;
    for (int s = 0; s < m; ++s) {
        int bi = -1, bj = -1;
        for (int i = 1; i < k; ++i)
            for (int j = 0; j < i; ++j)
                if (!flag[i][j] && (bi < 0 || p[i][j] < p[bi][bj])) {
                    bi = i;
                    bj = j;
                }
        // The limit loosens with each flag set: p values 0.01, 0.03 and 0.04 give m = 3, so 0.01
        // passes 0.0167 and 0.03 fails 0.025. Without the break, 0.03 would be tried again against
        // 0.05 and flagged.
        if (bi < 0 || !(p[bi][bj] < 0.05 / (m - s))) break;
        flag[bi][bj] = true;
    }
    return flag;
}

bool samplecolumns(TcolumnsP& samples, Tmagnitudes ends) {
    TcolumnsP temp;
    if (!mainForm->getcolumns(temp)) return false;
    if (temp->numcolumns == 0) {
        showError("No data selected");
        mainForm->freecolumns(temp);
        return false;
    }
    if (!magnitudesok(*temp, ends)) {
        mainForm->freecolumns(temp);
        return false;
    }
    if (temp->numcolumns == 1) {
        TcolumnsP fresh;
        mainForm->getgroups_ascolumns(temp, fresh);
        mainForm->freecolumns(temp);
        samples = std::move(fresh);
    } else {
        // Reading the unchanged selection a second time would give the same
        // columns, at the cost of the whole read again on a large sheet.
        samples = std::move(temp);
    }
    return true;
}

// The name list starts at 0, hence j - 1; a column beyond its end is reported by number. With no
// rows, column 1 is refused.
QString emptycolumnrefusal(const TarrayDD& arr, int rows, int cols, const std::vector<std::string>& names) {
    for (int j = 1; j <= cols; ++j) {
        bool known = false;
        for (int i = 1; i <= rows && !known; ++i) known = !ismissing(arr[i][j]);
        if (!known)
            return "No valid data in column " +
                   (j <= static_cast<int>(names.size()) ? QString::fromStdString(names[j - 1]) : QString::number(j));
    }
    return QString();
}

QString bayesevidence(double bf) {
    // The limits are strict and tested from the top, so a factor exactly on one falls into the
    // class below: 3 reads as no evidence, 10 as substantial.
    if (bf > 100) return "Decisive evidence for unequal means";
    if (bf > 30) return "Very strong evidence for unequal means";
    if (bf > 10) return "Strong evidence for unequal means";
    if (bf > 3) return "Substantial evidence for unequal means";
    if (bf > 1.0 / 3) return "No evidence for either equal or unequal means";
    if (bf > 0.1) return "Substantial evidence for equal means";
    if (bf > 1.0 / 30) return "Strong evidence for equal means";
    if (bf > 0.01) return "Very strong evidence for equal means";
    return "Decisive evidence for equal means";
}

TarrayD rowaligned(const Tcolumns& c, const Tcolumn& col) {
    TarrayD v(static_cast<std::size_t>(c.numrows) + 1, MISSING);
    // Grid rows of the block rows ascend; the column's entries follow block
    // row by block row from the one it starts on.
    const auto& rows = c.gridrows.storage();
    if (rows.size() < 2) return v;
    // Slot 0 is skipped because block rows count from 1. With grid rows 3, 4, 7, 8 and firstrow 4,
    // first becomes 2 and vec[1] lands in v[2]. The binary search needs the ascending order.
    const auto at = std::lower_bound(rows.begin() + 1, rows.end(), col.firstrow);
    if (at == rows.end() || *at != col.firstrow) return v;
    const int first = static_cast<int>(at - rows.begin());
    for (int k = 1; k <= col.nall && first + k - 1 <= c.numrows; ++k)
        if (static_cast<std::size_t>(k) < col.vec.length()) v[first + k - 1] = col.vec[k];
    return v;
}

void alignbyrow(Tcolumns& c) {
    if (c.numrows < 1) return;
    for (TcolumnP& col : c.columnlist) {
        if (col->datatype == "String") continue;
        // This must come before the next two lines, since rowaligned reads the old nall and
        // firstrow.
        col->vec = rowaligned(c, *col);
        col->nall = c.numrows;
        col->firstrow = c.gridrows[1];
    }
}

bool xypairs(TcolumnsP& columns, TarrayD& x, TarrayD& y, int minpairs) {
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return false;
    auto refuse = [&fresh](const QString& text) {
        showError(text);
        mainForm->freecolumns(fresh);
        return false;
    };
    if (fresh->numcolumns != 2) return refuse("Two columns not selected");
    const Tcolumn& c1 = *fresh->columnlist[0];
    const Tcolumn& c2 = *fresh->columnlist[1];
    // Compared before alignbyrow, which sets nall of numeric columns to numrows and would hide a
    // difference.
    if (c1.nall != c2.nall) return refuse("Column counts must be equal");
    if (const char* r = magnituderefusal(*fresh)) return refuse(r);
    alignbyrow(*fresh);
    std::vector<double> xs, ys;
    for (int k = 1; k <= c1.nall; ++k)
        if (!ismissing(c1.vec[k]) && !ismissing(c2.vec[k])) {
            xs.push_back(c1.vec[k]);
            ys.push_back(c2.vec[k]);
        }
    if (static_cast<int>(xs.size()) < minpairs)
        return refuse(QString("At least %1 value pairs must be given").arg(minpairs));
    x = TarrayD::fromRange(xs.begin(), xs.end());
    y = TarrayD::fromRange(ys.begin(), ys.end());
    columns = std::move(fresh);
    return true;
}

void pairwisegrid(QTableWidget* grid, const QStringList& names) {
    const int k = static_cast<int>(names.size());
    grid->clearContents();
    setgridsize(grid, k + 1, k + 1);
    for (int i = 0; i < k; ++i) {
        setgridcell(grid, i + 1, 0, names[i]);
        setgridcell(grid, 0, i + 1, names[i]);
    }
}

QStringList qlist(const std::vector<std::string>& list) {
    // The names of a table of 200,000 rows are converted on all cores, in
    // runs of rows, each text into its own slot. A text equal to the one
    // before it shares that one's copy: a column of symbols or groups
    // repeats a few texts down all its rows, and one copy per row would
    // take hundreds of thousands of allocations of fresh memory.
    constexpr std::size_t run = 16384;
    QStringList out(static_cast<qsizetype>(list.size()));
    // data() detaches the list once, before the parallel work, so the tasks write through a plain
    // pointer.
    QString* texts = out.data();
    parallelfor(static_cast<int>((list.size() + run - 1) / run), [&](int k) {
        const std::size_t from = static_cast<std::size_t>(k) * run, to = std::min(list.size(), from + run);
        // The comparison stays inside the run (i > from), because the slot before it belongs to
        // another task and may not be written yet.
        for (std::size_t i = from; i < to; ++i)
            texts[i] = i > from && list[i] == list[i - 1] ? texts[i - 1] : QString::fromStdString(list[i]);
    });
    return out;
}

}  // namespace stelk
