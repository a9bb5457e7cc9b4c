// An analysis window whose results stand on tabs: `TabControl1` fills the
// window, and each page records what the Copy button takes from it (a grid
// as text, a graph as a bitmap, a report as plain text, or nothing). The
// ordination and time-series frames derive from it.
//
// The advice pop-up ("Prundel says:"): addadvice() puts the small icon
// `Image1` on a panel; clicking it drops down `prundelPopup` with the report
// view `prundelHTMLText`.
#pragma once

#include <vector>

#include "forms/analysisForm.h"

class QFrame;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace stelk {

class TreportView;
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

    // ---- Advice pop-up -------------------------------------------------------
    // The icon at the end of panel; the pop-up is 400 wide.
    void addadvice(QVBoxLayout* panel, int popupheight);
    void Image1Click();

protected:
    QWidget* currentOutput() const override;

private:
    std::vector<QWidget*> copyoutputs_;
    QWidget* singleoutput_ = nullptr;
};

}  // namespace stelk
