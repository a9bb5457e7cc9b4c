// The script output window: where scripts put lines of text, one graph and
// one table, each on its own tab. It is made once at start-up and only
// hidden by Close; what scripts wrote stays until a script clears it.
#pragma once

#include <QString>
#include <QWidget>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

class TscriptoutputForm : public QWidget {
    Q_OBJECT
public:
    explicit TscriptoutputForm(QWidget* owner);
    ~TscriptoutputForm() override;

    QWidget* Layout1 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* copyButton = nullptr;

    // The script graph (made with the window) and its bitmap.
    grcontext& graph() const { return *grc; }
    grcontextP grc = nullptr;

    void graphsetButtonClick();
    void copyButtonClick();
    void closeButtonClick() { close(); }

    // ---- Operations of the script functions -----------------------------------
    // The range fitted to all objects, drawn, and shown at once (the event
    // loop runs one pass).
    void redrawgraphic();
    void cleargraphic();
    void setaxes(double x1, double x2, double y1, double y2);
    void drawline(double x1, double y1, double x2, double y2, TColor color);
    // One Dot per pair i = 1 .. length - 1 of x.
    void drawpoints(const TarrayD& x, const TarrayD& y, TColor color);
    // As drawpoints with the named symbol; an unknown name adds nothing.
    void drawsymbols(const TarrayD& x, const TarrayD& y, TColor color, const QString& sym);
    void drawconvexhull(const TarrayD& x, const TarrayD& y, TColor color);
    void drawtext(double x1, double y1, const QString& text, TColor color);
    void drawellipse(double cx, double cy, double major, double minor, double angle, TColor color);
    void drawrectangle(double x1, double y1, double x2, double y2, TColor color);
    // a[1..m][1..n] as a colour-mapped matrix over x 0..n, y -m..0.
    void drawmatrix(const TarrayDD& a, int m, int n, bool interpol);
    void drawhistogram(const TarrayD& x, int nbins, TColor color, bool kde);
    void drawbars(const TarrayD& x, TColor color);
    void drawboxplot(const TarrayD& x, double xpos, bool outliers);
    void drawrose(const TarrayD& x, int nbins, bool equalarea, bool kde);
    // Chosen by the extension as written: ".svg" and ".pdf" are rendered as
    // such (a failure is shown once, later drawing is not affected), any
    // other name goes to the bitmap writer.
    void savegraphic(const QString& name);
    void tablesize(int rows, int cols);
    void tableout(int row, int col, const QString& s);

    // The text tab's lines.
    void appendline(const QString& line);
    void cleartext();

private:
    // Draws and shows the graph as it stands, without refitting the range.
    void repaintgraph();
    // The graph to change: a picture of it drawn on a worker (a graph of
    // many thousands of objects) is given up first, since the worker reads
    // the objects and the scale the change writes.
    grcontext& changedgraph();
};

// The one script output window (null before start-up made it).
extern TscriptoutputForm* scriptoutputForm;

}  // namespace stelk
