// SHE analysis (Buzas & Hayek, Micropaleontology 44 (1998) 13): the samples
// (columns of counts, taxa in rows) are pooled from left to right, and for
// every pooled sample N, ln S, H and ln E = H - ln S are followed against
// N or ln N.
#pragma once

#include <QString>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

struct SheResult {
    QString error;  // the message that stopped the computation, empty when it ran
    // 1..n: for pooled sample k (columns 1..k).
    TarrayD nvec, lnnvec, lnsvec, hvec, lnevec;
};

// x: taxa in rows 1..m, samples in columns 1..n. N adds the truncated
// values; H and S come from the proportions of the pooled values (values
// above 0 are abundances). A count or running total of more than
// largestdiversitytotal individuals stops it with the too-large message.
SheResult computeshe(const TarrayDD& x, int m, int n);

class TsheForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TsheForm(QWidget* owner);
    ~TsheForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* lognCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void compute();
    void columnsplot();
    void fillgrid();

    int she_err = 0;
    bool computed = false;
    const SheResult& results() const { return res; }

protected:
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
    int m = 0, n = 0;
    SheResult res;
};

}  // namespace stelk
