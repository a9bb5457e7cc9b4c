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
//
// A graph of backgroundfrom objects or more (a plot of hundreds of
// thousands of rows) takes long to draw: endplot, redraw and a paint at a
// new size start its render on a worker thread and return, and the box
// shows its last picture until the new one is finished, then shows that.
// While the worker draws, the graph and the bitmap are the worker's:
// bitmap() and grc() first wait for the picture under way, so that what
// they give is what a render at once would have left; a new plot (or the
// graph released, or the box destroyed) stops it at its next step. Code
// that needs the finished picture of a box it did not draw (a check of
// the figure, a print) calls finishpicture() or finishpictures().
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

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

    // From this many objects on, the box's picture is drawn on a worker;
    // each vertex of a line through many points counts as an object (a
    // line through 200,000 rows in their order crosses the plot as often),
    // and so does each category name along an axis and each matrix cell.
    static constexpr std::size_t backgroundfrom = 20000;
    static bool drawnlater(const grcontext& g);

    // The bitmap with the picture of the graph as it is (waits for the
    // picture under way).
    QImage& bitmap();
    // The graph, or nullptr before the first plot (waits for the picture
    // under way).
    grcontextP grc() const;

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
    // Renders again at the bitmap's size and repaints (the preferences
    // window, whose edits keep the bitmap as it is).
    void rerender();
    // Gives the bitmap a new size and renders the graph at it, as a window
    // whose canvas has a size of its own (not the box's) asks: a large
    // graph is drawn on a worker, which makes the bitmap too, and the last
    // picture stays on view meanwhile.
    void renderat(QSize size);
    // Renders again after the user changed the graph's settings in its
    // preferences window (type, range, colours), as rerender does, and
    // tells `restyled`, so that a window that fits its box to the graph's
    // type (where its pies and their labels stand) fits it again, as after
    // a resize.
    void restyle();

    // A picture is being drawn on a worker.
    bool rendering() const { return job_ != nullptr; }
    // Waits until the picture under way is finished (or given up for a
    // size the box took since, which is then drawn at once) and shows it.
    // For code that must see the box's picture, as tests do, without
    // waiting on the clock. Under a progress listener the wait reports to
    // it, and a Stop gives the picture up (ComputationStopped).
    void finishpicture();
    // Stops the picture under way and shows the last finished one again:
    // for code that changes the graph it keeps (adds to, empties, exports)
    // outside beginplot, which the worker must not be reading meanwhile.
    // What waits for a picture waits for the next one.
    void giveuppicture() { giveup(true); }
    // Every paint box in widget (and widget itself when it is one) shows
    // its graph as it is now, at the box's size: what a print or a grab
    // of the window then takes.
    static void finishpictures(QWidget* widget);
    // Runs `then` once the picture of the graph is finished: at once where
    // none is under way, else when it is shown. A new plot forgets what was
    // waiting (its own end asks again).
    void afterpicture(std::function<void()> then);

    // Copy button: the bitmap onto the clipboard as a picture.
    void copytoclipboard() const;
    // Print button: prints the given layout through the installed printing hook.
    void print(QWidget* layout) const;
    // Graph settings button: fills the preferences window and shows it.
    void showsettings();
    // Frees the graph (with its preferences window) so that the next plot
    // starts a new one with the default settings; the bitmap stays.
    void releasegraph();

    QSize sizeHint() const override { return job_ ? rendersize_ : bitmap_.size(); }

signals:
    void restyled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The picture on view without waiting: the last finished one while a
    // new one is under way, and the size of the bitmap being drawn.
    const QImage& shownpicture() const { return job_ ? shown_ : bitmap_; }
    QSize canvassize() const { return job_ ? rendersize_ : bitmap_.size(); }

private:
    struct Tjob;
    // Brings the bitmap to the box's size when the box shows a graph at
    // another size; tells whether it did.
    bool fitbitmap();
    // The box shows a graph at another size than its own.
    bool misfitted() const;
    // Renders the graph (fitting the bitmap first with fit): at once for a
    // small graph or while a picture is wanted now, else on a worker.
    void render(bool fit, bool repaint);
    // Starts the render of the graph on its bitmap on a worker.
    void startjob();
    // The worker has ended: its picture is shown, or the last one stays
    // where it gave up; a size asked for meanwhile is drawn next.
    void takein();
    // Stops the picture under way and waits for the worker; withafter
    // false forgets what waited for the picture.
    void giveup(bool withafter);
    void runafter();

    QImage bitmap_;
    grcontextP grc_ = nullptr;
    // The render on the worker; meanwhile the last picture finished, shown
    // instead of the bitmap the worker draws on, and the bitmap's size.
    std::shared_ptr<Tjob> job_;
    QImage shown_;
    QSize rendersize_;
    bool restart_ = false;    // a paint found the box at another size
    bool drawnow_ = false;    // renders run at once (a picture is wanted now)
    // Between beginplot and the end of the plot: the window is building
    // the graph, which no worker may read meanwhile.
    bool plotting_ = false;
    std::vector<std::function<void()>> after_;
};

// How a window's layout is printed (the main window's printing routine,
// installed at start-up); without it Print does nothing.
using printlayouthook = std::function<void(QWidget* layout)>;
printlayouthook setprintlayouthook(printlayouthook hook);

// A new bitmap of the given size, the raster format every graph uses.
QImage makegraphbitmap(int width, int height);

}  // namespace stelk
