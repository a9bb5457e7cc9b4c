/*
 * Builds the two-sample window and fills its eight report tabs. A full run in execute copies two
 * selected columns into data_, builds the Mood report directly and passes the other seven tests to
 * runTask as closures, whose texts go into the tabs when startreports hands them back. The
 * Recompute slots go through recompute, which rebuilds a single tab from the stored data_ without
 * reading the selection again. Both paths turn back while processing is set, and their jobs hold
 * their own copies of samples, counts and number format.
 */
#include "analyses/univariate/twosampleUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analyses/univariate/backgroundreports.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The range has to be set before the value: a new QSpinBox stops at 99, so 9999 would be cut to 99
// if the two calls were swapped.
QSpinBox* countBox(const char* name) {
    auto* b = new QSpinBox;
    b->setObjectName(name);
    b->setRange(0, 999999);
    b->setValue(9999);
    return b;
}

}  // namespace

TtwosampleForm::TtwosampleForm(QWidget* owner)
    : TanalysisForm(owner, "Two-sample tests", "twosample.html", QSize(753, 468)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    // box is the address of a member pointer, which lets addTab create the spin box and store it
    // in the form.
    struct Option {
        const char* caption;
        QSpinBox** box;
        const char* name;
    };
    // A null button marks a tab that only shows a report: the whole control row is skipped,
    // options included, and buttonName is not used.
    auto addTab = [this](const char* caption, TreportView*& view, const char* viewName, std::vector<Option> options,
                         QPushButton** button, const char* buttonName) {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        view = new TreportView;
        view->setObjectName(viewName);
        v->addWidget(view, 1);
        if (button) {
            auto* row = new QHBoxLayout;
            for (const Option& o : options) {
                row->addWidget(new QLabel(o.caption));
                *o.box = countBox(o.name);
                row->addWidget(*o.box);
            }
            *button = new QPushButton("Recompute");
            (*button)->setObjectName(buttonName);
            row->addWidget(*button);
            row->addStretch();
            // The row has no parent widget until this call, which makes page the owner of its
            // labels, boxes and button.
            v->addLayout(row);
        }
        TabControl1->addTab(page, caption);
    };
    // The order of these calls fixes the tab indexes, and views() must list the report views in
    // the same order.
    addTab("t test", t_HTMLText, "t_HTMLText",
           {{"Bootstrap N:", &ttest_bootN_Number, "ttest_bootN_Number"},
            {"Permutation N:", &ttest_permN_Number, "ttest_permN_Number"}},
           &computeButton, "computeButton");
    addTab("F test", F_HTMLText, "F_HTMLText", {{"Permutation N:", &ftest_permN_Number, "ftest_permN_Number"}},
           &F_computeButton, "F_computeButton");
    addTab("Mann-Whitney", mann_HTMLText, "mann_HTMLText",
           {{"Permutation N:", &mwtest_permN_Number, "mwtest_permN_Number"}}, &mann_computeButton, "mann_computeButton");
    addTab("Mood median", mood_HTMLText, "mood_HTMLText", {}, nullptr, nullptr);
    addTab("Kolm-Smirnov", ks_HTMLText, "ks_HTMLText", {{"Permutation N:", &kstest_permN_Number, "kstest_permN_Number"}},
           &ks_computeButton, "ks_computeButton");
    addTab("Anderson", ad_HTMLText, "ad_HTMLText", {}, nullptr, nullptr);
    addTab("Epps-Singleton", es_HTMLText, "es_HTMLText", {}, nullptr, nullptr);
    addTab("Coeff of variation", cvar_HTMLText, "cvar_HTMLText", {{"Bootstrap N:", &cv_bootN_Number, "cv_bootN_Number"}},
           &cvar_computeButton, "cvar_computeButton");
    // Placeholder for the first tab, which stays until a report or failure text replaces it.
    t_HTMLText->setReport("Computing ...");
    contentLayout()->addWidget(TabControl1);

    AniIndicator1 = makeBusyIndicator();

    // The connections must follow the addTab calls, which create the buttons.
    connect(computeButton, &QPushButton::clicked, this, &TtwosampleForm::computeButtonClick);
    connect(F_computeButton, &QPushButton::clicked, this, &TtwosampleForm::F_computeButtonClick);
    connect(mann_computeButton, &QPushButton::clicked, this, &TtwosampleForm::mann_computeButtonClick);
    connect(ks_computeButton, &QPushButton::clicked, this, &TtwosampleForm::ks_computeButtonClick);
    connect(cvar_computeButton, &QPushButton::clicked, this, &TtwosampleForm::cvar_computeButtonClick);
}

TtwosampleForm::~TtwosampleForm() = default;

std::array<TreportView*, 8> TtwosampleForm::views() const {
    return {t_HTMLText, F_HTMLText, mann_HTMLText, mood_HTMLText, ks_HTMLText, ad_HTMLText, es_HTMLText, cvar_HTMLText};
}

// QTabWidget gives -1 when it has no current tab; the clamp turns that into 0. The upper limit 7
// is the last index of views() and must change with the number of tabs.
QWidget* TtwosampleForm::currentOutput() const { return views()[std::clamp(TabControl1->currentIndex(), 0, 7)]; }

// Reads the spin boxes before the jobs start, so the background work gets plain numbers and
// touches no widget.
TwoSampleCounts TtwosampleForm::counts() const {
    TwoSampleCounts c;
    c.tBoot = ttest_bootN_Number->value();
    c.tPerm = ttest_permN_Number->value();
    c.fPerm = ftest_permN_Number->value();
    c.mwPerm = mwtest_permN_Number->value();
    c.ksPerm = kstest_permN_Number->value();
    c.cvBoot = cv_bootN_Number->value();
    return c;
}

std::vector<QWidget*> TtwosampleForm::recomputeButtons() const {
    return {computeButton, F_computeButton, mann_computeButton, ks_computeButton, cvar_computeButton};
}

void TtwosampleForm::execute() {
    // This test and the one in recompute keep a second run from starting; runTask itself does not
    // check.
    if (processing) return;
    TcolumnsP columns;
    if (!samplecolumns(columns)) return;
    if (columns->numcolumns != 2) {
        showError("Two columns or groups must be selected");
        mainForm->freecolumns(columns);
        return;
    }
    // The new samples replace the old ones only once they are valid, so the
    // Recompute buttons always work on consistent data.
    TwoSampleData d;
    TarrayD* vecs[2] = {&d.v1, &d.v2};
    for (int k = 0; k < 2; ++k) {
        const Tcolumn& c = *columns->columnlist[k];
        std::vector<double> v;
        // Slot 0 holds no data: with length() 6 the values are in slots 1 to 5. Missing ones are
        // dropped, so the sizes below count known values only.
        for (std::size_t i = 1; i < c.vec.length(); ++i)
            if (!ismissing(c.vec[i])) v.push_back(c.vec[i]);
        *vecs[k] = TarrayD::fromRange(v.begin(), v.end());
        (k == 0 ? d.name1 : d.name2) = QString::fromStdString(c.name);
        (k == 0 ? d.n1 : d.n2) = static_cast<int>(v.size());
    }
    // Values and names are copied into d by now, so the columns can go before the size check, and
    // its error return has nothing left to free.
    mainForm->freecolumns(columns);
    // Five rows with three missing leave 2 values and are refused; data_ then still holds the
    // previous samples.
    if (d.n1 < 3 || d.n2 < 3) {
        showError("At least 3 values required for each sample");
        return;
    }
    data_ = std::move(d);
    haveData_ = true;

    show();
    const NumFormat fmt = resultformat();
    // This test takes no replicate count and is built right here, so its tab is filled before the
    // background run begins.
    mood_HTMLText->setReport(moodtests(data_, fmt));
    const TwoSampleCounts c = counts();
    const TwoSampleData snap = data_;
    runTask({{t_HTMLText, [snap, c, fmt] { return ttests(snap, c.tBoot, c.tPerm, fmt); }},
             {F_HTMLText, [snap, c, fmt] { return Ftests(snap, c.fPerm, fmt); }},
             {mann_HTMLText, [snap, c, fmt] { return manntests(snap, c.mwPerm, fmt); }},
             {ks_HTMLText, [snap, c, fmt] { return kstests(snap, c.ksPerm, fmt); }},
             {ad_HTMLText, [snap, fmt] { return adtest(snap, fmt); }},
             {es_HTMLText, [snap, fmt] { return eppstest(snap, fmt); }},
             {cvar_HTMLText, [snap, c, fmt] { return cvartests(snap, c.cvBoot, fmt); }}});
}

// Splits the jobs into two vectors that share an index: the report of builders[i] belongs in
// targets[i]. Both closures capture their vector by value, so neither depends on the locals of
// this method.
void TtwosampleForm::runTask(std::vector<std::pair<TreportView*, Builder>> jobs) {
    std::vector<Builder> builders;
    std::vector<TreportView*> targets;
    for (auto& [view, b] : jobs) {
        targets.push_back(view);
        builders.push_back(std::move(b));
    }
    // The resampling loops and enumerations of the builders hear Stop, Esc
    // and Close, as does each step between two reports.
    startreports(
        *this, AniIndicator1, builders.size(), [builders](std::size_t i) { return builders[i](); },
        [targets](const BackgroundReports& out) {
            // The reports that were built are shown; a failure is said in the
            // tab whose test failed.
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // An empty report without an error leaves the tab as it was, so earlier results
                // stay visible.
                if (!out.reports[i].isEmpty())
                    targets[i]->setReport(out.reports[i]);
                else if (!out.error.isEmpty())
                    targets[i]->setReport(failedreport(out.error));
            }
        },
        recomputeButtons());
}

void TtwosampleForm::recompute(TreportView* view, std::function<QString(const TwoSampleData&, const NumFormat&)> build) {
    // haveData_ is false until execute has accepted a first pair of samples, so a click before
    // that does nothing.
    if (processing || !haveData_) return;
    const TwoSampleData snap = data_;
    // The format is fetched anew for each run, while the samples remain those of the last accepted
    // execute.
    const NumFormat fmt = resultformat();
    runTask({{view, [snap, fmt, build] { return build(snap, fmt); }}});
}

void TtwosampleForm::computeButtonClick() {
    // The counts are read at the click and captured by value, so changing a box during the run
    // does not affect it.
    const int B = ttest_bootN_Number->value(), P = ttest_permN_Number->value();
    recompute(t_HTMLText, [B, P](const TwoSampleData& d, const NumFormat& f) { return ttests(d, B, P, f); });
}

void TtwosampleForm::F_computeButtonClick() {
    const int P = ftest_permN_Number->value();
    recompute(F_HTMLText, [P](const TwoSampleData& d, const NumFormat& f) { return Ftests(d, P, f); });
}

void TtwosampleForm::mann_computeButtonClick() {
    const int P = mwtest_permN_Number->value();
    recompute(mann_HTMLText, [P](const TwoSampleData& d, const NumFormat& f) { return manntests(d, P, f); });
}

void TtwosampleForm::ks_computeButtonClick() {
    const int P = kstest_permN_Number->value();
    recompute(ks_HTMLText, [P](const TwoSampleData& d, const NumFormat& f) { return kstests(d, P, f); });
}

void TtwosampleForm::cvar_computeButtonClick() {
    // execute reads this same box through counts(), so a full run and a recompute use the same
    // bootstrap count.
    const int B = cv_bootN_Number->value();
    recompute(cvar_HTMLText, [B](const TwoSampleData& d, const NumFormat& f) { return cvartests(d, B, f); });
}

}  // namespace stelk
