// What the permutation tests on distances between rows share: their input
// (the rows, the index, the number of permutations), the distances of a
// block of rows, the walk over the pairs of groups, and two window frames:
// the one-way tests (a Summary tab with the report and its options, a
// Pairwise tab with the table of pairs) and the two-factor tests (one
// report with its options).
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "forms/analysisForm.h"
#include "forms/multitest.h"

class QComboBox;
class QSpinBox;
class QTabWidget;

namespace stelk {

struct Tmyarray;

struct DistanceTestInput {
    TarrayDD data;        // rows 1..M, columns 1..N
    int M = 0, N = 0;
    DistanceChoice dist;
    int permutations = 9999;
};

// Rows in groups: the one-way tests.
struct GroupedDistanceInput : DistanceTestInput {
    TarrayI groups;       // 1..M, codes 1..number of groups
};

// Rows under two crossed factors.
struct TwoFactorInput : DistanceTestInput {
    TarrayI codesA, codesB;  // 1..M
    int nfacA = 0, nfacB = 0;
    std::string nameA, nameB;
};

// The distance matrix of the listed rows, (n + 1) x (n + 1); false when the
// index's routine failed (it has shown its own message).
bool rowdistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& d);
// The same with the lower triangle ranked (the analyses of similarities).
// progress(-1) comes between the distances and their ranks, which both take
// a while on thousands of rows (it may stop the work by throwing).
bool rankeddistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& ranked,
                     const PercentProgress& progress = {});
// The same with every distance squared (the analyses of variance).
bool squareddistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& d2,
                      const PercentProgress& progress = {});

// The permutation count and the index of the next computation from a
// window's controls; false when the Mixed index's dialog was cancelled.
bool testoptions(QWidget* owner, const QSpinBox* count, const QComboBox* index, DistanceTestInput& in);

// One pair of groups: its rows of the selection in order and their group
// codes 1..n.
struct GroupPair {
    int a = 0, b = 0;
    std::vector<int> rows;
    TarrayI codes;
};
// Tests every pair b < a of the k groups in turn into t (initialised for k
// groups first), then marks t. A test that returns false ends the pairs,
// leaving the later ones untested.
void testgrouppairs(PairTable& t, const TarrayI& groups, int M, int k,
                    const std::function<bool(const GroupPair& pair)>& test);

// The frame of the one-way tests. Its windows add their own options to the
// summary panel and their own tabs after the two it builds.
class TgrouptestForm : public TanalysisForm {
    Q_OBJECT
public:
    QTabWidget* TabControl1 = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QSpinBox* nNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QComboBox* pairwiseCombo = nullptr;
    QTableWidget* pairGrid = nullptr;

    bool computed = false;
    // The pairwise table in the combo's display.
    void fillstringgrid();

protected:
    struct Controls {
        QString statcaption;     // the pairwise statistic ("R values")
        int permmin = 0, permmax = 100000;
        QString computecaption;  // "Compute" or "Recompute"
        QString waiting;         // the report before the first result
    };
    TgrouptestForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                   const Controls& controls);

    QVBoxLayout* summarypanel() const { return panel_; }
    // The tab of the window's graph, the third: what Copy takes on it.
    void addgraphtab(QWidget* page, QWidget* graph, const QString& caption);
    QWidget* currentOutput() const override;

    // Takes the selection's rows, group codes, column types and group names
    // into in, and frees the selection.
    void takegroups(std::unique_ptr<Tmyarray>& arr, GroupedDistanceInput& in);
    // The options of the next computation (testoptions).
    bool takeoptions(DistanceTestInput& in) { return testoptions(this, nNumber, corrCombo, in); }
    // The pairs of the last result.
    virtual const PairTable& pairtable() const = 0;

    QStringList names_;

private:
    QVBoxLayout* panel_ = nullptr;
    QWidget* graph_ = nullptr;
};

// The frame of the two-factor tests: the report with the index, the
// permutation count and the compute button; Compute shows the report the
// window's test makes.
class TtwofactorForm : public TanalysisForm {
    Q_OBJECT
public:
    TreportView* TMSFNCHTMLText1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QSpinBox* nNumber = nullptr;
    QPushButton* recomputeButton = nullptr;

    void compute();

protected:
    TtwofactorForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size, int permmin,
                   int permmax, const QString& computecaption, const QString& waiting = QString());
    // The test's report of in; a refusal throws. Runs in the background:
    // it reads no control.
    virtual QString testreport(const TwoFactorInput& in, const BusyProgress& progress) = 0;
    QWidget* currentOutput() const override;

    std::unique_ptr<TwoFactorInput> input_;
};

}  // namespace stelk
