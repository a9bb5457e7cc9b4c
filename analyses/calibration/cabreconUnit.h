// Reconstruction from a CABFAC transfer function: the species scores,
// training samples and regression coefficients saved by the factor-analysis
// window are read from their file; the varimax rotation of the training
// solution is rebuilt; each selected sample (scaled to unit length) is
// projected onto the rotated factors and its loadings go through the
// quadratic regression, giving one environmental value per sample
// (Imbrie & Kipp 1971).
#pragma once

#include <string>
#include <vector>

#include "app/formats/cabfacfile.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TvirtualGrid;

// The estimates [1..rows] of the samples X[1..rows][1..t.N]. A sample whose
// cells are all 0 cannot be scaled: StelkError("Row <name> has only zero
// values - it cannot be scaled to unit length").
TarrayD cabfacreconstruct(const formats::CabfacTransfer& t, const TarrayDD& X, int rows,
                          const std::vector<std::string>& rownames);

class TcabreconForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcabreconForm(QWidget* owner);
    ~TcabreconForm() override;

    TvirtualGrid* StringGrid1 = nullptr;

    void execute();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
