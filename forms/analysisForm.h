// The frame every analysis window shares: the window itself (destroyed when
// closed), the bottom panel with Close, Copy, Print and Help, a progress bar
// and the Stop button of a running computation, the `processing` flag that
// keeps a second run out while a computation runs, and helpers for result
// grids and reports.
//
// A window derives from TanalysisForm, builds its controls into `Layout1`
// (what Print prints), and says through currentOutput() what its Copy
// button copies: a result grid as tab-separated text, a report as plain
// text, a graph as a bitmap.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QHBoxLayout;
class QProgressBar;
class QScreen;
class QPushButton;
class QShortcut;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

class StopRequest;
class TreportView;

class TanalysisForm : public QWidget {
    Q_OBJECT
public:
    // helppage: the manual page the Help button opens ("unisummary.html").
    TanalysisForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size);
    // A window that goes (with its owner) stops its computation.
    ~TanalysisForm() override;

    // True while a computation runs: execute returns at once.
    bool processing = false;

    QWidget* Layout1 = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* helpButton = nullptr;
    QProgressBar* TMSFNCProgressBar1 = nullptr;
    // Shown while a computation of runbusy or startbackground runs.
    QPushButton* stopButton = nullptr;

    virtual void copyButtonClick();
    void printButtonClick();
    void helpButtonClick();
    void closeButtonClick();
    // Stop and Esc: asks the running computation of this window (and only
    // this one) to stop; it ends at its next progress point.
    void stopButtonClick();

    // The busy indicator of a window that computes in the background: an
    // endless animation at the right end of the bottom panel, hidden until
    // the window shows it.
    QProgressBar* makeBusyIndicator();

    // Runs a computation on the interface thread in the busy state, with
    // the given controls disabled, the bar at 0 and Stop offered: work
    // receives a progress function that moves the bar and lets the event
    // loop run (a negative percentage leaves the bar). An exception's text
    // is shown; the busy state ends on every way out. When Stop, Esc or
    // Close asks this computation to stop, or the program ends meanwhile,
    // the progress function stops the work without a message. True when the
    // work finished.
    using BusyProgress = std::function<void(int percent)>;
    bool runbusy(const std::function<void(const BusyProgress&)>& work, std::vector<QWidget*> controls = {});

    // Runs a long computation as one background task in the same busy
    // state. work runs on a pool thread and touches no control: it works
    // on its own copy of the data and reports through the progress
    // function, which moves the bar from any thread and stops the work
    // when it is asked to stop (as in runbusy). When the work is done, on
    // the interface thread, the busy state is left and finish() shows the
    // results, so the window shows its previous results until the new ones
    // are complete. An exception's text is shown instead of finish(); a
    // stopped computation shows nothing and leaves the previous results.
    void startbackground(std::function<void(const BusyProgress&)> work, std::function<void()> finish,
                         std::vector<QWidget*> controls = {});
    // An option that the running background computation depends on has
    // changed: the computation is asked to stop, and `again` runs on the
    // interface thread once it has unwound (after its results, when it
    // ended before it heard the stop), unless the window is closing. A
    // later request replaces an earlier one that has not run yet. Only for
    // a computation of startbackground; ignored when none can stop.
    void restartbackground(std::function<void()> again);

    // Enters or leaves the busy state of a computation that runs on the
    // interface thread: the flag and the progress bar shown; Close stays
    // enabled. A window closed while busy goes when its busy state ends.
    void setBusy(bool busy);

    // A window closed while busy stays hidden, whatever its computation's
    // end still does. At its first showing the window grows its start size
    // where its pages ask for more (a graph's start size beside its whole
    // options), within a usual screen.
    void setVisible(bool visible) override;
    // The window's own size: its start size as grown at its first showing
    // (empty before), and after a computation while the user has not
    // chosen another.
    QSize ownsize() const { return ownsize_; }
    // A window still at its own size grows (as at its first showing) where
    // its pages, on view or not, now ask for more room: results that
    // arrived, a graph that keeps a larger least size for its names or a
    // canvas sized for its columns, with the scroll bar that one direction
    // the screen has no room for takes from the other. A size the user
    // chose is left alone.
    void regrow();

protected:
    // What Copy copies: a QTableWidget, a TreportView or a grpaintbox; the
    // default is what the window shows: its first result grid on view, else
    // its first report, else its first graph.
    virtual QWidget* currentOutput() const;
    // Where subclasses put their controls.
    QVBoxLayout* contentLayout() const { return content_; }
    // Closing never waits for a computation: it asks it to stop and the
    // window goes once the computation has unwound.
    void closeEvent(QCloseEvent* e) override;
    // Tab and Shift+Tab: the options first, the button row last, also for
    // controls a window adds after its first showing.
    bool focusNextPrevChild(bool next) override;

private:
    void fitstartsize();
    // After a busy state: the focus that the window's first showing placed
    // while options were disabled goes to the first option.
    void settlefocus();

    QString helppage_;
    QVBoxLayout* content_ = nullptr;
    QHBoxLayout* bottom_ = nullptr;
    QShortcut* escape_ = nullptr;
    // The stop request of the computation that runs through runbusy or
    // startbackground; null when none does.
    std::shared_ptr<StopRequest> stop_;
    // What restartbackground asked to run once the computation has ended.
    std::function<void()> restart_;
    // Closed while busy: destroyed when the busy state ends.
    bool closing_ = false;
    // Where the first showing put the focus, while the user has not moved
    // it.
    QPointer<QWidget> placedfocus_;
    QSize ownsize_;
};

// What a usual screen offers a window, less its frame (1264 x 752); a
// smaller screen bounds it further. Windows open within it.
QSize screenroom(const QScreen* screen);

// A read-only result grid with the usual look: default column width 100,
// row height 20, no editing; row 0 and column 0 are ordinary cells that
// hold the headers.
QTableWidget* makeResultGrid(const char* name, QWidget* parent = nullptr);
// Grid access in the sheet's (column, row) order.
void setgridsize(QTableWidget* grid, int cols, int rows);
void setgridcell(QTableWidget* grid, int col, int row, const QString& text);
// Whether a grid's row 0 and column 0 are captions, drawn in bold (the
// default); a grid that lists values there shows them plain. Cells
// written afterwards take it.
void setgridcaptions(QTableWidget* grid, bool rowzero, bool columnzero);
QString gridcell(const QTableWidget* grid, int col, int row);
// Cell fills of significant results ("pink", antique white) and of the
// others (white).
void setgridfill(QTableWidget* grid, int col, int row, unsigned argb);
unsigned gridfill(const QTableWidget* grid, int col, int row);
inline constexpr unsigned significantFill = 0xFFFAEBD7;
inline constexpr unsigned plainFill = 0xFFFFFFFF;

}  // namespace stelk
