// The basket merge window ("Merged basket graphics"): one basket graph in
// its own world range, or all basket graphs laid over each other in one
// range fitted to them all. A graph window like any other: Copy, Print and
// Graph settings.
#pragma once

#include <QWidget>
#include <vector>

#include "graph/basketfile.h"

class QPushButton;

namespace stelk {

class grpaintbox;

class TbasketmergeForm : public QWidget {
    Q_OBJECT
public:
    // owner: the basket window; graphs: its graphs, which the window shows
    // (the basket's own list, which lives as long as the basket window
    // and so as this one).
    TbasketmergeForm(QWidget* owner, const std::vector<grcontextU>& graphs);

    QWidget* Layout1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* graphsetButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* printButton = nullptr;

    // What is shown: a basket graph's index (from 0), or -1 for all merged.
    int indx = -1;

    // Shows basket graph `index` (or all with -1) in a new graph.
    void execute(int index);
    // Builds and draws the graph; also its re-plot callback.
    void columnsplot();

private:
    const std::vector<grcontextU>* graphs_;
};

}  // namespace stelk
