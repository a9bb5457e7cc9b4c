// An analysis window whose results stand on tabs: `TabControl1` fills the
// window, and each page records what the Copy button takes from it (a grid
// as text, a graph as a bitmap, a report as plain text, or nothing). The
// ordination and time-series frames derive from it.
//
// The getarray intake: a window that reads the selection as one block keeps
// it in `arr`. execute() is written as
//       if (processing) return;                      // windows that guard it
//       TmyarrayP fresh = fetchselection();          // getarray, no empty block,
//                                                    // no values beyond the range
//       if (!fresh) return;
//       if (fresh->numrows < 2 || fresh->numcolumns < 2)
//           return refuse(fresh, "At least 2 rows and 2 columns required");
//       adoptarray(std::move(fresh));                // replaces arr
// A refused selection releases only the new copy: a window that already
// shows results keeps the copy its plots and tables were made from.
//
// The advice pop-up ("Prundel says:"): addadvice() puts the small icon
// `Image1` on a panel; clicking it drops down `prundelPopup` with the report
// view `prundelHTMLText`.
#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "forms/valuerange.h"

class QFrame;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace stelk {

class TreportView;
class TvirtualGrid;
class grpaintbox;

class TtabbedForm : public TanalysisForm {
    Q_OBJECT
public:
    TtabbedForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size);

    QTabWidget* TabControl1 = nullptr;
    // The advice pop-up, after addadvice().
    QToolButton* Image1 = nullptr;
    QFrame* prundelPopup = nullptr;
    TreportView* prundelHTMLText = nullptr;

    // A page with what Copy takes from it (nullptr: nothing).
    void addtab(QWidget* page, const QString& caption, QWidget* copyoutput);
    // A page holding one result grid (copied as text).
    QTableWidget* addgridtab(const QString& caption, const char* gridname);
    // A page holding one virtual result grid, for tables too large to hold
    // as items (copied as text).
    TvirtualGrid* addvirtualgridtab(const QString& caption, const char* gridname);
    // A page with a paint box (bitmap of startsize) and a side panel on the
    // right; *panel receives the panel's layout for the plot options.
    grpaintbox* addgraphtab(const QString& caption, QSize startsize, const char* boxname, QVBoxLayout** panel);
    // A page with one report view (copied as plain text unless copied is
    // false).
    TreportView* addreporttab(const QString& caption, const char* viewname, bool copied = true);
    // A "Graph settings" button at the end of a side panel: the graph's
    // preferences window, once the graph exists.
    QPushButton* addgraphsettings(QVBoxLayout* panel, grpaintbox* box, const char* name);
    // Windows without tabs: what Copy always copies (the tabs are hidden).
    void setsingleoutput(QWidget* output);

    void copyButtonClick() override;

    // The block copy of the selection (null until an execute succeeds).
    const Tmyarray* data() const { return arr.get(); }
    // Names of the block's rows (from 1) and data columns (from 1); empty
    // outside the block.
    QString rowname(int i) const;
    QString colname(int j) const;

    // ---- Advice pop-up -------------------------------------------------------
    // The icon at the end of panel; the pop-up is 400 wide.
    void addadvice(QVBoxLayout* panel, int popupheight);
    void Image1Click();

protected:
    QWidget* currentOutput() const override;

    // Selection as one block without accepting an empty one; null after
    // getarray's message, or after refusing values too large (or, with
    // LargeAndSmall, too small) to compute with.
    TmyarrayP fetchselection(Tmagnitudes ends = Tmagnitudes::Large);
    // A failed check: the message, the new copy released; returns nothing
    // so that execute can `return refuse(...)`.
    void refuse(TmyarrayP& fresh, const QString& message);
    // The checked copy becomes the window's data copy.
    void adoptarray(TmyarrayP fresh);
    // The texts adoptarray makes of a copy's rows: made beforehand, in a
    // computation in the background, a large copy is taken at once.
    struct Tselectiontexts {
        QStringList rownames, rowsymbols, group1names;
    };
    static Tselectiontexts selectiontexts(const Tmyarray& a);
    void adoptarray(TmyarrayP fresh, Tselectiontexts texts);
    // Adopts the checked copy and runs compute on it. When compute fails and
    // keepprevious is set (the window shows results of its earlier data),
    // the earlier copy comes back, so that the window goes on showing its
    // results with the data they came from. Returns compute's answer.
    bool adoptorrestore(TmyarrayP fresh, bool keepprevious, const std::function<bool()>& compute);

    TmyarrayP arr;
    // The block's row names, row symbols and first group's names, as the
    // graph builders take them.
    QStringList rownames_, rowsymbols_, group1names_;

private:
    std::vector<QWidget*> copyoutputs_;
    QWidget* singleoutput_ = nullptr;
};

}  // namespace stelk
