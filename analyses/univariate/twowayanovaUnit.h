// The two-way ANOVA window: one data column classified by two group
// columns, crossed or nested, fixed or random; the table with its F tests,
// the Tukey comparisons and the graph of cell means. Also the graph of
// means tab that the two-way repeated-measures window shows in the same way.
#pragma once

#include <QStringList>

#include "analyses/univariate/twowayanovaCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"
#include "graph/grcontext.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;

namespace stelk {

class TreportView;
class grpaintbox;

// The "Graph of means" tab: the paint box and, on its right, "Factor
// order" (A or B on the category axis), "Flip axes" and "Graph settings".
struct MeansGraphTab {
    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* ARadio = nullptr;
    QRadioButton* BRadio = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
};
// Builds the tab's page; replot runs when the user changes an option, and
// the settings button opens the graph's preferences.
QWidget* buildmeanstab(MeansGraphTab& tab, QSize startsize, const std::function<void()>& replot);

// Draws the cell means meang[1..r][1..c] as one line per level of one
// factor across the levels of the other (A on the category axis when
// axisA), with a legend of the line levels and the means axis titled with
// the data column's name; flip puts the categories on the vertical axis.
void plotmeans(grpaintbox* box, const TarrayDD& meang, int r, int c, const QStringList& anames,
               const QStringList& bnames, const QString& dataname, bool axisA, bool flip, Tprocedure replot);

QStringList tostringlist(const TStringList& names);

// The frame the two-way windows share: the report tab and the graph of
// means of the selection `arr` (data column 1, factor A in group column 1,
// B in 2).
class TtwowaymeansForm : public TanalysisForm {
    Q_OBJECT
public:
    QTabWidget* TabControl1 = nullptr;
    TreportView* anova_HTMLText = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* ARadio = nullptr;
    QRadioButton* BRadio = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;

    TmyarrayP arr;
    int M = 0, r = 0, c = 0;
    TarrayDD meang;

    // The analysis of `arr` into the report (and the window's other
    // results); false after a message, with the results of the last run
    // left as they were.
    virtual bool twoanova() = 0;
    void columnsplot();

protected:
    // plotsize: the graph's.
    TtwowaymeansForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size, QSize plotsize);
    // Takes a checked selection and shows the window when its analysis
    // succeeds.
    void showfor(TmyarrayP fresh);
    // Copy takes the report, the graph, or the grid of a third tab.
    QWidget* currentOutput() const override;
    QWidget* thirdtab_ = nullptr;
};

class TtwowayANOVAForm : public TtwowaymeansForm {
    Q_OBJECT
public:
    explicit TtwowayANOVAForm(QWidget* owner);
    ~TtwowayANOVAForm() override;

    QComboBox* anovaCombo = nullptr;
    QComboBox* posthocCombo = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;

    void execute();
    // The table, its report and the post hoc table.
    bool twoanova() override;
    void anovaComboChange();
    void posthocComboChange();
};

}  // namespace stelk
