#include "plots/normprobUnit.h"

#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"
#include "plots/plotcolumns.h"

namespace stelk {

Tnormprob computenormprob(const TarrayD& values, const TarrayI& rows) {
    Tnormprob s;
    const int n = static_cast<int>(values.count());
    s.y = values;
    s.rows = rows;
    if (s.rows.count() != values.count()) s.rows = TarrayI(values.length(), 0);
    sortvec2(n, s.y, s.rows);
    s.M = TarrayD(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) s.M[i] = normalinv(fillibenposition(i, n));
    if (n <= 1) return s;
    const double sM = stdevvec(s.M), sy = stdevvec(s.y);
    s.zeroM = sM == 0;
    s.zeroY = sy == 0;
    if (s.zeroM || s.zeroY) return s;
    s.hasline = true;
    s.slope = sy / sM;
    s.intercept = meanvec(s.y) - s.slope * meanvec(s.M);
    s.r = covariancevec(s.M, s.y, n) / (sM * sy);
    return s;
}

TnormprobForm::TnormprobForm(QWidget* owner)
    : TgraphFrame(owner, "Normal probability plot", QString(), QSize(540, 400), QSize(392, 360)) {
    addnumberstab("Graph");
    TMSFNCHTMLText1 = new TreportView(Panel2);
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->setFrameShape(QFrame::NoFrame);
    panellayout()->addWidget(TMSFNCHTMLText1, 1);
    finishpanel();
    setgridsize(TMSFNCGrid1, 2, 100);
}

void TnormprobForm::execute() {
    startexecute();
    TcolumnsP temp;
    if (!getplotcolumns(temp)) return;
    groupdata = false;
    if (temp->numcolumns == 1) {
        mainForm->getgroups_ascolumns(temp, columns);
        groupdata = true;
        if (columns->numcolumns == 1) {
            // No groups: the plain column, with its rows' names and symbols.
            columns = std::move(temp);
            groupdata = false;
        }
    } else {
        columns = std::move(temp);
    }
    mainForm->freecolumns(temp);
    columnsplot();
    show();
}

void TnormprobForm::columnsplot() {
    if (!columns) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.xlabeltext = "Normal order statistic medians";
        g.ylabeltext = "Sample values";
    }
    const Tcolumns& c = *columns;
    const int samples = c.numcolumns;
    const TarrayCol palette = palettecolours(samples, g.discretecolorscheme);
    setsamplelegend(g, c, palette);
    setscale(g);

    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    TMSFNCGrid1->setColumnCount(2 * samples);
    QString report = "<b>Correlation coefficient</b><br><br>";
    const QStringList symbols = qlist(c.rowsymbols), names = qlist(c.rownames);
    for (int k = 1; k <= samples; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        TarrayI rows;
        const TarrayD values = presentvalues(c, col, rows);
        const Tnormprob s = computenormprob(values, rows);
        const int n = static_cast<int>(s.y.count());
        if (TMSFNCGrid1->rowCount() < n + 1) TMSFNCGrid1->setRowCount(n + 1);
        setgridcell(TMSFNCGrid1, 2 * k - 2, 0, "NOSM");
        setgridcell(TMSFNCGrid1, 2 * k - 1, 0, QString::fromStdString(col.name));
        for (int i = 1; i <= n; ++i) {
            setgridcell(TMSFNCGrid1, 2 * k - 2, i, mainForm->myfloat(s.M[i], 6, 2));
            setgridcell(TMSFNCGrid1, 2 * k - 1, i, mainForm->myfloat(s.y[i], 6, 2));
        }
        // Values near the ends of the double range overflow the sums of the
        // fit: the coefficient is undefined and no line is drawn.
        const bool fitted = s.hasline && std::isfinite(s.r) && std::isfinite(s.slope) && std::isfinite(s.intercept);
        report += reporttext(QString::fromStdString(col.name)) + "<ind x=\"80\">" +
                  (fitted ? mainForm->myfloat(s.r, 4, 2)
                          : s.hasline ? QString("undefined (the values are too large to compute with)")
                                      : QString("N/A")) +
                  "<br>";
        if (s.zeroM) showError("Zero standard deviation on X");
        if (s.zeroY) showError("Zero standard deviation on Y");
        const TColor colour = samples == 1 ? 0xFFFF0000u : palette[k];
        if (fitted) {
            const double lo = s.M[1], hi = s.M[n];
            addline(g, lo, s.intercept + s.slope * lo, hi, s.intercept + s.slope * hi, 2, colour, dashstyle::Solid, -1);
        }
        if (groupdata) {
            plotxy(g, s.M, s.y, palette[k], false);
        } else {
            // Each point with the symbol, name and colour of its own row.
            QStringList psymbols, pnames;
            TarrayCol pcolours(static_cast<std::size_t>(n) + 1, colBlack);
            for (int i = 1; i <= n; ++i) {
                const int r = s.rows[i];
                psymbols << (r >= 1 ? symbols.value(r - 1) : QString());
                pnames << (r >= 1 ? names.value(r - 1) : QString());
                if (r >= 1) pcolours[i] = c.rowcolors[r];
            }
            plotsymbols(g, s.M, s.y, 1, psymbols, pnames, pcolours, false);
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
    TMSFNCHTMLText1->setReport(report);
    // The side panel widens (within reason) to show the report whole.
    Panel2->setFixedWidth(std::clamp(TMSFNCHTMLText1->contentwidth() + 8, 148, 320));
    autoscale(g, true, true);
    endplot();
}

}  // namespace stelk
