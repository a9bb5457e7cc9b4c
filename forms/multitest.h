// What the multivariate test windows (ANOSIM, PERMANOVA, dispersion, Mantel)
// share: the list of distance indices with its combo box, the intake of a
// distance matrix over a block of rows (with the Mixed index's choices asked
// once per computation), and the pairwise result table with its four
// display modes and sequential Bonferroni marks.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"
#include "numlib/distances.h"

class QComboBox;
class QTableWidget;
class QWidget;

namespace stelk {

// The index lists the windows offer: the 25-entry catalogue, the 26-entry
// list with "Geographical distance" after "Tamura", and the 25-entry list in
// which "Geographical distance" takes the place of "Tamura".
enum class IndexList { Catalogue, WithGeographical, GeographicalForTamura };
std::vector<DistIndex> indexlist(IndexList list);
// A combo box holding the list's captions, "Euclidean" selected.
QComboBox* makeindexcombo(const char* name, IndexList list = IndexList::Catalogue);
// The catalogue code of the combo's current entry.
DistIndex comboindex(const QComboBox* combo);

// The distance index of one computation, with the Mixed choices fixed.
struct DistanceChoice {
    DistIndex index = DistIndex::Euclidean;
    MixedOptions mixed;  // used by Mixed only
    // A computation takes the distances of all rows and then of each pair of
    // groups; the copies of one choice share this, so that data unfit for
    // the index are pointed out once.
    std::shared_ptr<std::once_flag> datachecked = std::make_shared<std::once_flag>();
};
// The distance settings of the chosen index: for Mixed the choices are asked
// now in the Mixed dialog and the selection's column types kept. True when
// the computation may go on.
// The selection of a test on groups of rows: refused when its values are
// too large to compute with, with rowsmessage when it has fewer than
// minrows rows, with "At least two groups required" when
// it has fewer than two groups, and with "Group column can not contain
// unknown values" when a row has no group, and with the refusal of
// forms/matrixroom.h when the `matrices` matrices of its rows that the
// test holds at once cannot fit in memory. Null after the message.
std::unique_ptr<struct Tmyarray> groupedselection(int minrows, const QString& rowsmessage, int matrices);

bool distancechoice(QWidget* owner, DistIndex index, const std::vector<std::string>& datatypes, DistanceChoice& choice);

// The data block of the listed rows (1-based row numbers of data): all m
// columns, or for the two user-supplied indices the square part of the
// matrix on those rows (their columns, in the same order). A user-supplied
// matrix without a column for every listed row is refused (StelkError).
TarrayDD rowblock(const TarrayDD& data, const std::vector<int>& rows, int m, DistIndex index);
// The number of columns of a block made by rowblock.
int blockcolumns(int n, int m, DistIndex index);

// The distance matrix of the n rows of a block, (n + 1) x (n + 1), or the
// similarity matrix in the similarity form. False when the index's routine
// failed (it has shown its own message).
bool blockdistances(const TarrayDD& block, int n, int m, const DistanceChoice& choice, TarrayDD& dist,
                    DistForm form = DistForm::Distance);

// The rows 1..n listed in order.
std::vector<int> allrows(int n);

// Pairwise results of k groups, [a][b] = [b][a] for groups a != b (1-based).
// A pair that was not tested keeps p = untested.
struct PairTable {
    static constexpr double untested = -2147483647.0;
    int k = 0;
    TarrayDD p, bonf, stat;
    std::vector<std::vector<bool>> seq;  // sequential Bonferroni marks, 1-based
    void init(int groups);
    int pairs() const { return k * (k - 1) / 2; }
    // Stores a tested pair; bonf = min(1, p K).
    void set(int a, int b, double pvalue, double statistic);
    // The sequential Bonferroni marks over the tested pairs.
    void mark();
};

// The captions of a pairwise combo: three p displays, then the statistic.
QStringList paircaptions(const QString& statcaption);
// Writes the grid for the combo item: names in row 0 and column 0, every
// cell white, each tested off-diagonal cell with its number (precision 4)
// and the antique-white fill where item 0, 1 or 2 marks it significant;
// cells of untested pairs and undefined statistics stay empty.
void fillpairgrid(QTableWidget* grid, const QStringList& names, const PairTable& t, int item, const NumFormat& fmt);

}  // namespace stelk

class QBoxLayout;
class QSpinBox;
class QVBoxLayout;

namespace stelk {

class TreportView;

// Shows a percentage on the window's progress bar and lets the event loop
// run (the compute halves call it at their fixed points).
using PercentProgress = std::function<void(int percent)>;

// How many permutations a permutation loop runs between two progress points
// when each permutation reads `cells` values (a distance triangle, a data
// table): every 1000 on small data, fewer on large data, so that the bar
// moves and Stop is heard within a fraction of a second. The p values do not
// depend on it.
int permutationstep(double cells);

// A permutation count box.
QSpinBox* makecountbox(const char* name, int minimum, int maximum, int value = 9999);
// A new report view (objectName TMSFNCHTMLText1, showing `text`) with an
// options panel on its right, added to parent; returns the panel's layout,
// to which the caller adds its options (the panel ends with a stretch once
// the caller calls finishpanel).
QVBoxLayout* reportwithpanel(QBoxLayout* parent, TreportView*& view, const QString& text = QString());
// A caption above a control in a panel.
void addlabelled(QVBoxLayout* panel, const QString& caption, QWidget* control);

}  // namespace stelk
