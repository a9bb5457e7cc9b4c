// The Mantel correlogram window: the selected rows as a multivariate series
// in row order, the similarity of every pair of rows by one index of the
// catalogue, and three views of that matrix: the correlogram (mean
// similarity by lag), its periodogram, and a scalogram (smoothed similarity
// by position and distance). Computed in the background.
#pragma once

#include <functional>
#include <memory>

#include "app/selection.h"
#include "graph/grcontext.h"
#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"
#include "numlib/distances.h"

class QComboBox;

namespace stelk {

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// The indices of the "Similarity index" list: the catalogue without Mixed.
inline constexpr int MANTEL_INDEX_COUNT = 24;
DistIndex mantelindex(int item);

struct MantelCorrelogram {
    int M = 0;       // rows
    int K = 0;       // lags 0..M div 2
    TarrayD r;       // [d + 1]: mean similarity at lag d (MISSING: no pair)
    TarrayD specy;   // [l]: power at frequency number l - 1, l = 1..K - 1
    TarrayDD w2;     // [d][q]: smoothed similarity at distance d and position q (MISSING: none)
    double minsim = 0, maxsim = 0;  // range of the colour scale
};

// The three views of the similarity matrix cmat[1..M][1..M]. A pair whose
// similarity is undefined (MISSING, a pair of rows without common values)
// is left out of the lag means, the scalogram and the colour range.
// progress(percent), when set, comes between stretches of the scalogram's
// distances, which are smoothed on all cores (it may stop the work by
// throwing).
MantelCorrelogram mantelviews(const TarrayDD& cmat, int M, const std::function<void(int)>& progress = {});

// ---- Window half -------------------------------------------------------------------

class TmantelcorrForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TmantelcorrForm(QWidget* owner);
    void execute();
    // Similarity matrix and all views of the shown selection, in the
    // background; the shown results stay after the index routine's message
    // or a stop. Called while a computation runs (another index chosen), it
    // starts that computation again.
    void compute();
    void redrawcorr();
    void filltable();
    void redrawspec();
    void specfilltable();
    void redrawarch();

    grpaintbox* PaintBox1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    grpaintbox* PaintBox3 = nullptr;
    QComboBox* corrCombo = nullptr;
    QComboBox* plotCombo = nullptr;
    QPushButton* graphsetButton = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    QPushButton* graphsetButton3 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;

    const MantelCorrelogram& result() const { return res_; }

private:
    // The computation of the fresh selection (null: of the shown one),
    // which the results adopt.
    void start(TmyarrayP fresh);

    MantelCorrelogram res_;
    // The scalogram's values as its graph holds them (res_.w2), shared by
    // every redraw.
    Tsharedmatrix scalogram_;
    // The new selection of the computation under way (empty for the shown
    // one; empty too once its results took it).
    std::shared_ptr<TmyarrayP> running_;
};

}  // namespace stelk
