// What the two tree windows (hierarchical clustering and neighbour joining)
// share in drawing and saving a dendrogram: the paint box that lives in a
// scroll box at a size of its own and can be zoomed, the resize rule of
// large trees, the branch look, and the Nexus file of one tree.
#pragma once

#include <QSize>
#include <QString>
#include <string>

#include "graph/grpaintbox.h"

class QAbstractScrollArea;
class QScrollArea;

namespace stelk {

// Above this many leaves a dendrogram is drawn compressed.
inline constexpr int dendrobigrows = 800;
// The canvas side of a compressed dendrogram.
inline constexpr int dendrobigside = 8100;
// Branches are opaque blue.
inline constexpr TColor dendrobranchcolour = 0xFF0000FFu;

// The paint box of a tree window: its bitmap has the size the window's
// resize rule gives it (not the box's), and the box shows it scaled by the
// zoom factor, inside a scroll box.
class TdendroPaintBox : public grpaintbox {
    Q_OBJECT
public:
    explicit TdendroPaintBox(QSize startsize, QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    // Shows the bitmap scaled by z (the box takes the scaled size).
    void setzoom(double z);
    // Gives the bitmap a new size, rescales the graph and renders it.
    void setcanvassize(int w, int h);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double zoom_ = 1.0;
};

// Width of branch lines: the pen's default (-1), or with a compressed
// dendrogram 1.0 under the thick-pen setting (pen width 2), else 0.5.
double dendropenwidth(const grcontext& g, bool bigdata);

// The canvas size of a one-way dendrogram of M leaves in a scroll box whose
// viewport is `box` without scroll bars: along the leaves at least
// pitch M + 100 pixels (pitch at least 10), or the compressed side above
// dendrobigrows leaves; across them the box, less the scroll bar's breadth
// `bar` where the canvas is longer than the box. rotated: the leaves run
// down.
QSize dendrocanvassize(QSize box, int M, bool rotated, double pitch = 10, int bar = 0);
// The same in this scroll box, whose room is taken as at least `least`.
QSize dendrocanvassize(const QAbstractScrollArea& scroll, QSize least, int M, bool rotated, double pitch);
// The pixels each leaf takes along the leaves so that every leaf keeps its
// name: a line of g's font at the least size a render draws names at
// (grrender.h), and a gap that keeps two names from reading as one.
double dendroleafpitch(const grcontext& g);
// Font size of a compressed dendrogram of M leaves: 11 - (M - 800) / 320,
// at least 1.
double dendrofontsize(int M);

// A Nexus file holding one unrooted tree line named STELK_cluster (the tree
// text without its closing ";"), CR LF line ends.
std::string dendronexusfile(const std::string& treeline);

// Writes text (UTF-8) as 8-bit text: Windows-1252 when every character has a
// byte there, else UTF-8, through a temporary file. A file that cannot be
// written is reported with the system's reason and any earlier file is left
// as it was. True when written.
bool savedendrotext(const QString& filename, const std::string& utf8);

}  // namespace stelk
