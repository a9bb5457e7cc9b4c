// The frame of the partitioning windows (k-means, k-medoids): a first tab
// with the partition's grid and a panel of options and results, a tab with
// the silhouette bar plot and a tab with the silhouette table. The frame
// owns the silhouette (computesilhouette, plotsilhouette); a window says how
// many items it partitions, which cluster each item is in and how far apart
// two items are.
#pragma once

#include <QString>
#include <memory>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace stelk {

class grpaintbox;
class TvirtualGrid;
struct Tmyarray;

class TpartitionForm : public TanalysisForm {
    Q_OBJECT
public:
    // firsttab: the caption of the partition's tab ("k-means"); gridname:
    // the object name of its grid ("kmeansGrid").
    TpartitionForm(QWidget* owner, const QString& caption, const QString& helppage, const QString& firsttab,
                   const char* gridname);
    ~TpartitionForm() override;

    QTabWidget* TabControl1 = nullptr;
    TvirtualGrid* partitionGrid = nullptr;
    QSpinBox* groupSpin = nullptr;
    QLabel* silLabel = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* ylabelsCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* silhouetteGrid = nullptr;

    int nc = 2;   // number of clusters
    TarrayD sil;  // 1..items: the silhouette of every item

    // The silhouette of the current partition, its average in "Av. silh.:".
    void computesilhouette();
    // The silhouette of a partition into clusters (1..nc for the items),
    // with progress as in runbusy; showsilhouette makes it the current one.
    TarrayD partitionsilhouette(const TarrayI& clusters, const BusyProgress& progress) const;
    void showsilhouette(TarrayD values);
    // Makes the bar plot of the silhouette values of a partition into
    // clusters (as partitionsilhouette) on the pool, while progress lets the
    // events run and hears Stop (as in runbusy); the next plotsilhouette
    // shows them when made for its settings. A stop leaves none made.
    void makesilhouettebars(const TarrayI& clusters, const TarrayD& values, const BusyProgress& progress);
    // The bar plot (also the graph's re-plot) and the silhouette table.
    void plotsilhouette();
    void graphsetButtonClick();

protected:
    // The items: their number, the data copy (row names and colours), the
    // cluster of every item (1..nc; nullptr before a partition exists) and
    // the distance between two items.
    virtual int itemcount() const = 0;
    virtual const Tmyarray* itemdata() const = 0;
    virtual const TarrayI* itemclusters() const = 0;
    virtual double itemdistance(int i, int j) const = 0;

    QWidget* currentOutput() const override;
    // The panel right of the partition's grid, for the window's own options
    // and results; the group spin box and "Av. silh.:" are at its bottom.
    QVBoxLayout* panelLayout() const { return panel_; }
    // A result line: the caption and a value label named `name` showing "-".
    QLabel* addresult(const QString& caption, const char* name);
    // Sets the maximum of groupSpin without recomputing (a larger value
    // drops to it) and returns the value it shows.
    int setclustermaximum(int maximum);
    // Fills the partition's grid: "Item" and "Cluster", then every item's
    // name and cluster (1..items). The grid formats the rows it shows, so
    // that a partition of a long selection is shown at once.
    void fillpartitiongrid(const TarrayI& clusters);

public:
    struct Tbars;

private:
    // The colour scheme of the graph's bars.
    int barscheme() const;
    std::shared_ptr<Tbars> bars_;
    QVBoxLayout* panel_ = nullptr;
    QFormLayout* results_ = nullptr;
};

}  // namespace stelk
