// The frame of the windows that embed the rows in two coordinates from
// their distances (ISOMAP, UMAP): a scatter plot tab whose panel holds the
// index, the window's own options, Compute, the layer boxes and the graph
// settings, and a Scores tab with the two coordinates of every row.
#pragma once

#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"

class QComboBox;

namespace stelk {

class grpaintbox;

class TembeddingForm : public TordinationForm {
    Q_OBJECT
public:
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QPushButton* recomputeButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void columnsplot();

    bool iscomputed() const { return computed; }
    // The distances of the last computation.
    const TarrayDD& distances() const { return dist; }

protected:
    // plotsize: the scatter plot's.
    TembeddingForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size, QSize plotsize);
    // The scatter tab's panel, for the window's options after the index.
    QVBoxLayout* panel() const { return panel_; }
    // Compute, the layer boxes, the graph settings and the Scores tab after
    // the window's options.
    void finishpanel();
    // The selection: at least 2 rows and 2 columns, and at most 10000 rows
    // (else the refusal toomany). False after a refusal.
    bool takeselection(const char* toomany);
    // How many matrices of every pair the window holds beside the
    // distances it computes: up to five of the work (the neighbour weights
    // and, for UMAP, its gradient's terms) and the distances of the results
    // on view, kept until new ones are complete.
    static constexpr int embeddingothers = 6;
    // Results of an earlier selection do not belong to the new rows.
    void forgetresults();
    // The coordinates [1..n][1..2] in the Scores grid.
    void fillscores(const TarrayDD& coords);
    // The plotted coordinates of the rows, x[1..n] and y[1..n].
    virtual void plotcoordinates(TarrayD& x, TarrayD& y) const = 0;

    int n = 0, dims = 0;
    TarrayDD dist;
    bool computed = false;

private:
    QVBoxLayout* panel_ = nullptr;
};

}  // namespace stelk
