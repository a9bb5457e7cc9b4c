// The frame of the two constrained ordinations, canonical correspondence and
// redundancy analysis: a selection whose first M columns are the
// environmental (explanatory) variables and whose other P columns are the
// counts or responses, with mystery rows (no environmental values) at the
// bottom; and the triplot of columns, sites and environmental vectors on
// two chosen axes.
//
// A window built on it adds its own controls to `panel` between the
// constructor and finishpanel(), and gives the scores the triplot shows
// through columnplotscore, sitescore and envscore.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <vector>

#include "forms/ordinationFrame.h"

class QComboBox;
class QDoubleSpinBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

class TconstrainedForm : public TordinationForm {
    Q_OBJECT
public:
    ~TconstrainedForm() override;

    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* rowCheck = nullptr;
    QCheckBox* rowlabelsCheck = nullptr;
    QCheckBox* dotCheck = nullptr;
    QCheckBox* labelCheck = nullptr;
    QCheckBox* triplotCheck = nullptr;
    QCheckBox* scalingCheck = nullptr;
    QDoubleSpinBox* triplotSpin = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores (a row per column, site and variable: a virtual grid) and
    // eigenvalue tables.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;

    // Outcome of the last computation: 0 success (or a computation that
    // still runs in the background, or was stopped: the window stays open,
    // without results), else a failure.
    int err = 0;

    bool isComputed() const { return computed; }

    virtual void compute() = 0;
    virtual void fillgrid1() = 0;
    virtual void fillgrid2() = 0;
    void scatplot();

    // Scores as shown in the tables and the triplot, with the current
    // options: site i = 1..N+Nmyst, environmental variable i = 1..M.
    virtual double sitescore(int i, int k) const = 0;
    virtual double envscore(int i, int k) const = 0;

protected:
    // The texts that differ between the windows.
    struct Texts {
        const char* triplotcaption;  // the box that shows the environmental vectors
        bool triplotchecked;
        const char* inputtitle;      // the dialog asking for M
        const char* inputprompt;
        const char* mysterymessage;  // mystery rows above ordinary ones
        const char* toofewmessage;   // fewer than 2 rows, 2 of M or 2 of P
    };
    TconstrainedForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size, QSize graphsize,
                     const Texts& texts);

    // An unticked box, and a spin of amplification from 0.5 to max (1 at
    // the start), at the end of the side panel.
    QCheckBox* addbox(const char* caption, const char* name);
    QDoubleSpinBox* addampspin(const char* caption, const char* name, double max);
    // Ends the graph's side panel, adds the score and eigenvalue tabs and
    // makes the plot and the tables follow the controls: triplotSpin and
    // the spins in replotting re-plot, the scaling box and the boxes in
    // rescoring re-plot and refill the scores.
    void finishpanel(std::initializer_list<QDoubleSpinBox*> replotting = {},
                     std::initializer_list<QCheckBox*> rescoring = {});

    // Asks for M, splits the selection into N active rows, Nmyst mystery
    // rows and P columns, and adopts it; false after a refusal or a cancel.
    bool takeselection();
    // Offers numaxes axes, shows the window and computes; a failed (not a
    // stopped) computation releases the data and hides the window again
    // (computationfailed, which a computation in the background calls when
    // it ends).
    void showfirst();

    // One part of the score table: a caption row when caption is not empty,
    // then a row per name with the texts cell(i, k) of axes k = 1..axes
    // (the axes after them empty).
    struct ScoreSection {
        QString caption;
        QStringList names;
        int axes = 0;
        std::function<QString(int i, int k)> cell;
    };
    // Shows the sections one below the other under a row of "Axis k"
    // captions (k = 1..axes); the cells are formatted when shown.
    void setscoresections(int axes, std::vector<ScoreSection> sections);
    // The results belong to an earlier selection: the plot and the tables
    // are emptied.
    void clearscores();
    // A failed computation releases the data and hides the window again.
    void computationfailed();

    // Score of column j on axis k as plotted (amplified where the window
    // offers it).
    virtual double columnplotscore(int j, int k) const = 0;
    // The active rows whose sites are plotted; the rest stay missing.
    virtual int plottedsites() const { return N + Nmyst; }

    QVBoxLayout* panel = nullptr;
    int M = 0, N = 0, Nmyst = 0, P = 0, numaxes = 0;
    bool computed = false;

private:
    Texts texts_;
};

}  // namespace stelk
