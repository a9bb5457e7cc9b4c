/*
 * Runs the constrained optimisation window: it takes a data selection, lets the user set the
 * annealing options and shows the best sequence as curves, a table and range plots. Data passes
 * through two background jobs. The first builds the fixed tables and leaves them in prepared; the
 * second copies these, searches, and hands the finished object over as res. Both jobs change the
 * form's data and results only in their finishing steps, so a stopped job leaves the earlier ones
 * standing. The plots and the table draw nothing until computed is set, because they combine res
 * with the names held in arr.
 */
#include "analyses/stratigraphy/conopUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/workend.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }
constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;

std::vector<std::string> taxonnames(const Tmyarray& a) {
    std::vector<std::string> names;
    // Taxon t has its FAD in column 2t - 1 counted from 1, while colnames counts from 0: taxon 2
    // reads colnames[2], the header of the third column.
    for (int t = 1; 2 * t <= a.numcolumns; ++t) names.push_back(a.colnames[z(2 * t - 2)]);
    // An odd last column still needs a name for the refusal's sake.
    if (a.numcolumns % 2 != 0) names.push_back(a.colnames.back());
    return names;
}

// The texts of the temperature and penalty labels.
QString temptext(const NumFormat& fmt, double T) { return fmt(T, 4) + "       "; }
QString penaltytext(const NumFormat& fmt, double penalty) { return fmt(penalty, 5) + "   "; }

// Copies entries 1..n of a history for plotting, so v must hold at least n + 1 elements. Slot 0
// stays 0 as a filler, and the plots start reading at index 1.
TarrayD series(const std::vector<double>& v, int n) {
    TarrayD s(z(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) s[z(i)] = v[z(i)];
    return s;
}

}  // namespace

TconopForm::TconopForm(QWidget* owner) : TtabbedForm(owner, "Constrained optimization", "conop.html", QSize(584, 434)) {
    auto* control = new QWidget;
    auto* grid = new QGridLayout(control);
    int row = 0;
    // Captures row by reference: each call fills the next grid line, so the order of the calls is
    // the order on the tab.
    auto option = [&](const char* caption, QWidget* box) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(box, row++, 1);
    };
    auto whole = [](const char* name, int value) {
        auto* s = new QSpinBox;
        s->setObjectName(name);
        s->setRange(1, 100000);
        s->setValue(value);
        return s;
    };
    coolstepsNumber = whole("coolstepsNumber", 300);
    option("Cooling steps", coolstepsNumber);
    trialsNumber = whole("trialsNumber", 20);
    option("Trials per step", trialsNumber);
    tempNumber = new QDoubleSpinBox;
    tempNumber->setObjectName("tempNumber");
    tempNumber->setRange(1, 10000);
    tempNumber->setValue(400);
    option("Initial temperature", tempNumber);
    coolNumber = new QDoubleSpinBox;
    coolNumber->setObjectName("coolNumber");
    // Held in percent and divided by 100 at the click. Entries above 100 can be typed here;
    // goButtonClick turns them down and takes 0.95.
    coolNumber->setRange(50, 1000);
    coolNumber->setDecimals(2);
    coolNumber->setValue(95);
    option("Cooling ratio", coolNumber);
    auto* start = new QGroupBox("Intitial sequence");
    auto* startbox = new QVBoxLayout(start);
    firstRadio = new QRadioButton("First section");
    firstRadio->setObjectName("firstRadio");
    firstRadio->setChecked(true);
    randomRadio = new QRadioButton("Random");
    randomRadio->setObjectName("randomRadio");
    startbox->addWidget(firstRadio);
    startbox->addWidget(randomRadio);
    grid->addWidget(start, row++, 0, 1, 2);
    goButton = new QPushButton("Compute");
    goButton->setObjectName("goButton");
    grid->addWidget(goButton, row++, 0);
    tempLabel = new QLabel("-");
    tempLabel->setObjectName("tempLabel");
    option("Temperature:", tempLabel);
    penaltyLabel = new QLabel("-");
    penaltyLabel->setObjectName("penaltyLabel");
    option("Penalty:", penaltyLabel);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    addtab(control, "Control", nullptr);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Optimization history", QSize(424, 368), "PaintBox1", &panel);
    panel->addStretch();
    addgraphsettings(panel, PaintBox1, "graphsetButton1");
    rangeGrid = addgridtab("Composite ranges", "rangeGrid");
    // Columns come first, then rows: three columns and, until a search has finished, a single row.
    setgridsize(rangeGrid, 3, 1);
    PaintBox2 = addgraphtab("Plot ranges", QSize(424, 368), "PaintBox2", &panel);
    panel->addWidget(new QLabel("Section:"));
    sectionCombo = new QComboBox;
    sectionCombo->setObjectName("sectionCombo");
    panel->addWidget(sectionCombo);
    panel->addStretch();
    addgraphsettings(panel, PaintBox2, "graphsetButton2");

    connect(goButton, &QPushButton::clicked, this, &TconopForm::goButtonClick);
    connect(sectionCombo, &QComboBox::currentIndexChanged, this, [this] { sectionsplot(); });
}

// Takes a new selection and prepares it for Compute. The form's own data stays untouched until the
// finishing step, which installs the selection and its tables together.
void TconopForm::execute() {
    if (processing || !mainForm) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // The tables of thousands of sections take seconds: built in the
    // background with the window on view, its bar and Stop shown, and the
    // list of sections made there too. A refused or stopped selection
    // leaves the window as it was (a window without data stays hidden).
    const bool wasvisible = isVisible();
    show();
    struct Built {
        TmyarrayP data;
        std::shared_ptr<Tconop> check = std::make_shared<Tconop>();
        QStringList entries;
        Tworkend end;
    };
    // Shared by the two closures below: the background one fills it and the finishing one reads
    // it, so it has to outlive this function.
    auto built = std::make_shared<Built>();
    built->data = std::move(fresh);
    startbackground(
        [built](const BusyProgress& progress) {
            runcaught(built->end, progress, [&] {
                const Tmyarray& a = *built->data;
                // The tick reports -1 instead of a percentage, the same call by which the search
                // looks for a Stop.
                built->check->setup(a.arr, a.numrows, a.numcolumns, taxonnames(a), a.rownames,
                                    [&progress] { progress(-1); });
                // A model of plain strings lists thousands of sections at
                // once, where an item object per entry took seconds.
                built->entries.reserve(static_cast<qsizetype>(a.rownames.size()) + 1);
                // Taking index 0 for the composite makes entry k stand for section k. Sections
                // without observations are listed too, as dropping them would shift the numbers
                // that sectionsplot relies on.
                built->entries << "Composite";
                for (const std::string& name : a.rownames) built->entries << QString::fromStdString(name);
            });
        },
        [this, built, wasvisible] {
            if (endedwithout(built->end)) {
                if (!wasvisible) hide();
                return;
            }
            if (built->data->numrows > 20) showError(QString::number(built->data->numrows) + " sections - will be slow!");
            if (built->data->numcolumns > 75)
                showError(QString::number(built->data->numcolumns) + " taxa - will be slow!");
            arr = std::move(built->data);
            prepared = std::move(built->check);
            // res still belongs to the previous selection. Clearing the flag keeps the plots and
            // the table from pairing its numbers with the new taxon names.
            computed = false;
            // Setting the model and the index would otherwise emit currentIndexChanged and call
            // sectionsplot in the middle of the change.
            const QSignalBlocker quiet(sectionCombo);
            // The combo box is the parent of the model, so it deletes the model when the next
            // selection replaces it.
            sectionCombo->setModel(new QStringListModel(std::move(built->entries), sectionCombo));
            sectionCombo->setCurrentIndex(0);
        },
        {goButton});
}

// Checks the options, picks the start section and runs the search in the background on its own
// copy of the prepared tables. An invalid option is reported and replaced, and the run goes on.
void TconopForm::goButtonClick() {
    if (processing || !arr) return;
    Tconopoptions o;
    o.NBIG = coolstepsNumber->value();
    // The spin box lets 1 through, so this is the value that ends up replaced by 300.
    if (o.NBIG <= 1) {
        showError("Invalid cooling steps, using 300");
        o.NBIG = 300;
    }
    o.NSMALL = trialsNumber->value();
    if (o.NSMALL < 1) {
        showError("Invalid trials per step, using 100");
        o.NSMALL = 100;
    }
    o.T = tempNumber->value();
    if (o.T <= 0) {
        showError("Invalid initial temperature, using 400");
        o.T = 400;
    }
    // Percent to ratio: 95 gives 0.95, and 100 gives 1, which is still accepted. 120 gives 1.2 and
    // is replaced.
    o.R = coolNumber->value() / 100;
    if (o.R <= 0 || o.R > 1) {
        showError("Invalid cooling ratio, using 95");
        o.R = 0.95;
    }
    for (const std::string& m : prepared->messages) showError(QString::fromStdString(m));

    // The start section drawn on this thread; the copy of the tables, the
    // start and the search in the background, with the draws of one stream
    // in the same order (the tables of thousands of sections take seconds
    // to copy).
    int JSTART = prepared->firstsection();
    if (randomRadio->isChecked()) {
        const std::vector<int> kept = prepared->keptsections();
        // Draws from the kept sections only, since a section without observations offers no order
        // to start from. IRAND counts from 1 and the list from 0: with sections 1, 3 and 4 kept, a
        // draw of 2 picks section 3.
        JSTART = kept[z(random.IRAND(static_cast<int>(kept.size()))) - 1];
    }
    // A new object for each run: res goes on serving the plots while this one is searched, and
    // prepared stays unchanged for the next click.
    auto job = std::make_shared<Tconop>();
    auto HPERM = std::make_shared<std::vector<int>>();

    const NumFormat fmt = resultformat();
    // The window may be closed while the search runs. These pointers then turn null, and the
    // queued calls test them before touching a widget.
    QPointer<QLabel> temp(tempLabel), pen(penaltyLabel);
    QPointer<TconopForm> self(this);
    auto finalT = std::make_shared<double>(o.T);
    startbackground(
        [job, tables = prepared, JSTART, HPERM, o, fmt, temp, pen, self, finalT,
         rnd = random](const BusyProgress& progress) {
            progress(0);
            *job = *tables;
            progress(0);
            job->START(JSTART, 1, *HPERM, rnd);
            // The labels follow the search while it runs; however it ends,
            // they then go back to the search whose results are shown (the
            // finishing step sets them for a search that finished). Posted
            // after every update of the search, so it comes after them.
            struct Shown {
                QPointer<TconopForm> self;
                // A destructor, so that it runs on a normal return and also when a Stop unwinds
                // the search by an exception.
                ~Shown() {
                    // Widgets may be touched on the interface thread only. The application object
                    // is the receiver because it lives there and does not depend on this form.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self = self] {
                            if (self) self->showlabels();
                        },
                        Qt::QueuedConnection);
                }
            } shown{self};
            Tconopmonitor monitor;
            // Every trial looks for a Stop (of the window, or the program's
            // end): the search unwinds from there and the earlier results
            // stay on view.
            monitor.stopped = [&progress] {
                progress(-1);
                // A Stop leaves through progress and not through this answer, so ANNEAL never
                // returns early with a partial result that the finishing step would show.
                return false;
            };
            monitor.tick = [&progress, fmt, temp, pen](int step, int NBIG, double T, double best) {
                // The cast comes before the division, as whole numbers would give 0 up to the last
                // step. Step 30 of 300 reports 10.
                progress(static_cast<int>(static_cast<double>(step) / NBIG * 100));
                const QString t = temptext(fmt, T), p = penaltytext(fmt, best);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [temp, pen, t, p] {
                        if (temp) temp->setText(t);
                        if (pen) pen->setText(p);
                    },
                    Qt::QueuedConnection);
            };
            // ANNEAL changes the temperature through a reference, and the captured options are
            // constant here, so it gets a local copy. The final value travels to the finishing
            // step in finalT.
            double T = o.T;
            job->ANNEAL(*HPERM, o.NBIG, o.NSMALL, job->BSTPEN, job->BSTPRM, o.R, T, rnd, monitor);
            *finalT = T;
            // The trials do not write their placements. This last evaluation of the best ordering
            // fills the event table that sectionsplot reads, so it must follow ANNEAL.
            job->FNABR(job->BSTPRM);
        },
        [this, job, finalT] {
            res = job;
            resT = *finalT;
            // Must be set before the three drawing calls below, which return at once while it is
            // false.
            computed = true;
            showlabels();
            // histnum counts the recorded cooling steps, so the search got stuck in the one after:
            // with 12 recorded, the message names step 13.
            if (job->stuck)
                showError("No admissible move was found; the search stopped at cooling step " +
                          QString::number(job->histnum + 1));
            optimplot();
            fillrangegrid();
            sectionsplot();
        },
        {goButton});
}

// Shows the figures of the last finished search, or dashes before there is one. Tests res and not
// computed, so it also works after a new selection.
void TconopForm::showlabels() {
    if (!res) {
        tempLabel->setText("-");
        penaltyLabel->setText("-");
        return;
    }
    const NumFormat fmt = resultformat();
    tempLabel->setText(temptext(fmt, resT));
    penaltyLabel->setText(penaltytext(fmt, res->BSTPEN));
}

void TconopForm::optimplot() {
    if (!computed) return;
    const Tconop& c = *res;
    bool fresh = false;
    // fresh reports whether the plot still needs its titles; on later calls the axis settings are
    // left as they stand.
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Cooling step";
        g.ylabeltext = "T and penalty";
    }
    setscale(g);
    plotlines(g, series(c.Thistory, c.histnum), 1, red, dashstyle::Dash, false, -1);
    plotlines(g, series(c.Phistory, c.histnum), 1, blue, dashstyle::Solid, false, -1);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

void TconopForm::fillrangegrid() {
    if (!computed) return;
    const Tconop& c = *res;
    rangeGrid->setUpdatesEnabled(false);
    rangeGrid->clearContents();
    // One row more than there are taxa, as row 0 holds the headings and taxon t goes to row t.
    setgridsize(rangeGrid, 3, c.NSPC + 1);
    setgridcell(rangeGrid, 0, 0, "Taxon");
    setgridcell(rangeGrid, 1, 0, "FAD");
    setgridcell(rangeGrid, 2, 0, "LAD");
    const std::vector<std::string> names = taxonnames(*arr);
    for (int t = 1; t <= c.NSPC; ++t) {
        setgridcell(rangeGrid, 0, t, QString::fromStdString(names[z(t) - 1]));
        setgridcell(rangeGrid, 1, t, QString::number(c.BSTPRM[z(t)]));
        // The LAD events follow all the FAD events: with 5 taxa, taxon 2 has its FAD at index 2
        // and its LAD at index 7. The values are ranks, 1 being the oldest.
        setgridcell(rangeGrid, 2, t, QString::number(c.BSTPRM[z(c.NSPC + t)]));
    }
    rangeGrid->setUpdatesEnabled(true);
}

// Draws one vertical bar per taxon, either from the ranks of the best ordering or from the levels
// placed in the chosen section. Runs after a search and at each change of the combo box, without
// computing anything anew.
void TconopForm::sectionsplot() {
    if (!computed) return;
    const Tconop& c = *res;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.ylabeltext = "Ranked level";
        g.xlabels = true;
    }
    setscale(g);
    g.M = c.NSPC;
    g.xlabelstringlist.clear();
    for (const std::string& name : taxonnames(*arr)) g.xlabelstringlist << QString::fromStdString(name);
    auto range = [&](int t, double y1, double y2) {
        // A range that begins and ends at one level would be a line without length, so it is drawn
        // as a dot.
        if (y1 != y2)
            addline(g, t, y1, t, y2, 1, blue, dashstyle::Solid, -1);
        else
            adddot(g, t, y1, 1, blue);
    };
    const int k = sectionCombo->currentIndex();
    // An index of -1 (nothing selected) and a section without observations match neither branch
    // and leave the plot without ranges.
    if (k == 0) {
        for (int t = 1; t <= c.NSPC; ++t) range(t, c.BSTPRM[z(t)], c.BSTPRM[z(c.NSPC + t)]);
    } else if (k >= 1 && k <= c.NSCT && c.NSE[z(k)] > 0) {
        for (int r = 1; r <= c.NOBS; ++r) {
            if (c.evkind[z(r)] != 1) continue;
            const int t = c.evtaxon[z(r)];
            // The event table is ordered by age and not by taxon, so the LAD row belonging to this
            // FAD has to be searched for. The bound is tested first, which keeps r2 within the
            // table.
            int r2 = 1;
            while (r2 <= c.NOBS && !(c.evtaxon[z(r2)] == t && c.evkind[z(r2)] == 2)) ++r2;
            if (r2 > c.NOBS) continue;
            range(t, std::trunc(c.PLACED(r, k)), c.PLACED(r2, k));
        }
    }
    autoscale(g, false, false);
    // Taxa sit at 1..NSPC, so these limits leave a free unit on either side. They are set after
    // autoscale so that it cannot replace them, and the second setscale applies them.
    g.xscalestart = 0;
    g.xscaleend = c.NSPC + 1;
    // The composite's levels are ranks, numbered whole (never 1.5, 4.5);
    // a section's own levels may be any number.
    g.wholey = k == 0;
    setscale(g);
    PaintBox2->endplot();
}

}  // namespace stelk
