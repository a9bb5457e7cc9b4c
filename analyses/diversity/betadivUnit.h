// Beta diversity: how much the taxon composition changes between samples
// (presence above 0; taxa in rows, samples in columns), by eight published
// indices, globally over all samples and for every pair of samples.
// References: Whittaker (1960), Harrison et al. (1992), Cody (1975),
// Routledge (1977), Wilson & Shmida (1984), Mourelle & Ezcurra (1997),
// Williams (1996); see Koleff, Gaston & Lennon, J. Anim. Ecol. 72 (2003) 367.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

class QComboBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TreportView;

enum class BetaIndex { Whittaker = 0, Harrison, Cody, Routledge, WilsonShmida, Mourelle, Harrison2, Williams };
extern const std::array<const char*, 8> betaIndexCaptions;  // "Whittaker", ...

struct BetaDiversity {
    bool defined = false;             // some sample holds a taxon (mean richness > 0)
    std::array<double, 8> values{};  // by BetaIndex
};

// The indices over the given samples (columns of x, 1-based, in this
// order), taxa 1..ntaxa; a presence is a known value above 0.
BetaDiversity betadiversity(const TarrayDD& x, int ntaxa, const std::vector<int>& samples);
// The Summary report; "NA" for every index when no sample holds a taxon.
QString betadivreport(const BetaDiversity& b, const NumFormat& fmt);

class TbetadivForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TbetadivForm(QWidget* owner);
    ~TbetadivForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;
    QComboBox* indexCombo = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void compute();
    void pairwise();

protected:
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
    int M = 0;  // samples
    int N = 0;  // taxa
};

}  // namespace stelk
