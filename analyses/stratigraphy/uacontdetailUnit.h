// The contradiction details window: the taxon pairs behind one
// contradiction between two maximal cliques, as a two-row graph (the first
// clique's taxa below, the second's above, an arrow towards the taxon found
// above the other) and as a table. Opened from a link of the unitary
// associations window's contradictions table; it keeps its own copy of the
// contradiction and the taxon names, so it stays valid when that window
// computes again or closes.
#pragma once

#include <string>
#include <vector>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "forms/tabbedForm.h"

class QCheckBox;
class QLabel;
class QTableWidget;

namespace stelk {

class grpaintbox;

class TuacontdetailForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TuacontdetailForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* codeCheck = nullptr;
    QCheckBox* reproCheck = nullptr;
    QLabel* overclique = nullptr;
    QLabel* underclique = nullptr;
    QTableWidget* contGrid = nullptr;

    // The contradiction to show and the taxon names (taxon t at t - 1).
    void execute(const contraT& contra2, const std::vector<std::string>& colnames2);
    void graphplot();
    void fillgrid();

    // The distinct taxa of the arcs' first and second members, ascending.
    const std::vector<int>& lowertaxa() const { return taxlist1; }
    const std::vector<int>& uppertaxa() const { return taxlist2; }

private:
    contraT contra;
    std::vector<std::string> colnames;
    bool given = false;
    std::vector<int> taxlist1, taxlist2;
    QString nameof(int t) const;
};

}  // namespace stelk
