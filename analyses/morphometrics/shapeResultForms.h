// The shape frame over each of the two shape engines, so that the landmark
// and outline windows that show a shape PCA, or a common allometric
// component, share what the frame asks of them: the scatter axes and their
// titles, the deformation directions, the scree, the score and loading
// tables, and the lists and summary table filled after a computation. The
// windows add their options, checks and computation.
#pragma once

#include "analyses/morphometrics/cacCompute.h"
#include "analyses/morphometrics/shapeFrame.h"
#include "analyses/morphometrics/shapepcaCompute.h"

namespace stelk {

// Components "PC 1", "PC 2", ... of a shape PCA.
class TpcaShapeForm : public TshapeForm {
    Q_OBJECT
public:
    ShapePcaResult res;

protected:
    using TshapeForm::TshapeForm;

    int specimens() const override { return res.M; }
    int variables() const override { return res.N; }
    double axisvalue(int item, int i, bool scaled) const override;
    QString axistitle(int item) const override;
    double axisloading(int item, int j, bool scaled) const override;
    const TarrayDD* treedistances() override;
    const TarrayD& meanshape() const override { return res.meanshape; }
    TarrayD direction(int item, bool scaled) const override;
    void scree(const TarrayD*& d, int& n, bool& bars, const TarrayD*& lo, const TarrayD*& hi) const override;
    QStringList tableheads() const override;
    double tablescore(int i, int c, bool scaled) const override;
    double tableloading(int j, int c) const override;

    // After a computation: the axis lists with every component that
    // carries variance, the deformation list with at most maxcomponents of
    // them, and the summary table with `columns` columns (5 leave room for
    // the bootstrap limits).
    void listresults(int maxcomponents, int columns);
    // The bootstrap limits in columns 3 and 4 of the summary table, when
    // the bootstrap gave them.
    void filllimits();
};

// The size, the common allometric component "CAC" and the residual shape
// components "RSC 1", "RSC 2", ...
class TcacShapeForm : public TshapeForm {
    Q_OBJECT
public:
    CacResult res;

protected:
    using TshapeForm::TshapeForm;

    int specimens() const override { return res.M; }
    int variables() const override { return res.N; }
    double axisvalue(int item, int i, bool scaled) const override;
    QString axistitle(int item) const override;
    const TarrayD& meanshape() const override { return res.meanshape; }
    TarrayD direction(int item, bool scaled) const override;
    void scree(const TarrayD*& d, int& n, bool& bars, const TarrayD*& lo, const TarrayD*& hi) const override;
    QStringList tableheads() const override;
    double tablescore(int i, int c, bool scaled) const override;
    double tableloading(int j, int c) const override;

    // The value of specimen i on the "Size" axis: the size variable of the
    // computation unless the window shows another.
    virtual double sizeaxis(int i) const { return res.sizevec[i]; }
    // After a computation: the lists (X: "Size", Y: "CAC", component
    // "CAC") and the summary table with `columns` columns.
    void listresults(int columns);
};

}  // namespace stelk
