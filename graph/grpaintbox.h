// The graph of a window: the paint box that shows the window's bitmap, and
// the steps every window with a graph takes around it. A window embeds one
// grpaintbox per graph (its PaintBox1) and follows this protocol:
//
//   void TxForm::columnsplot() {
//       bool fresh;
//       grcontext& g = paintBox->beginplot([this] { columnsplot(); }, &fresh);
//       if (fresh) { /* the window's fixed flags */ }
//       setscale(g);  ... flags, titles, legend, objects ...
//       autoscale(g, true, true);
//       paintBox->endplot();
//   }
//
// The box keeps the bitmap at the window's start size until the first
// plot, fits it to its own size on every resize once a graph exists (and
// whenever it shows a graph at another size than its own), and releases
// the graph when it is destroyed. Copy, print and settings are the
// window's buttons' actions.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "graph/grcontext.h"

namespace stelk {

class grpaintbox : public QWidget {
    Q_OBJECT
public:
    // startsize: the bitmap's size before the first plot (commonly
    // 480 x 414, 392 x 360, 419 x 380 or 381 x 346). The window that owns
    // the graph (and its preferences window) is this box's window().
    explicit grpaintbox(QSize startsize, QWidget* parent = nullptr);
    ~grpaintbox() override;

    QImage& bitmap() { return bitmap_; }
    // The graph, or nullptr before the first plot.
    grcontextP grc() const { return grc_; }

    // Start of a plot: clears the graph, or makes it at the first plot with
    // `replot` as its plotcallback. *fresh tells whether it was made now.
    grcontext& beginplot(Tprocedure replot, bool* fresh = nullptr);
    // End of a plot: renders and repaints.
    void endplot();
    // Empties the graph of what it shows (its settings stay) and repaints,
    // for results that can no longer be drawn; nothing before the first
    // plot.
    void clearplot();
    // Renders again and repaints (after changing settings of the graph).
    void redraw();

    // Copy button: the bitmap onto the clipboard as a picture.
    void copytoclipboard() const;
    // Print button: prints the given layout through the installed printing hook.
    void print(QWidget* layout) const;
    // Graph settings button: fills the preferences window and shows it.
    void showsettings();
    // Frees the graph (with its preferences window) so that the next plot
    // starts a new one with the default settings; the bitmap stays.
    void releasegraph();

    QSize sizeHint() const override { return bitmap_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the bitmap to the box's size when the box shows a graph at
    // another size; tells whether it did.
    bool fitbitmap();

    QImage bitmap_;
    grcontextP grc_ = nullptr;
};

// How a window's layout is printed (the main window's printing routine,
// installed at start-up); without it Print does nothing.
using printlayouthook = std::function<void(QWidget* layout)>;
printlayouthook setprintlayouthook(printlayouthook hook);

// A new bitmap of the given size, the raster format every graph uses.
QImage makegraphbitmap(int width, int height);

}  // namespace stelk
