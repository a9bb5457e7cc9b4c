// The correlation window: one correlation statistic for every pair of
// selected columns, shown as a square table (statistic below the diagonal,
// p above it, or one chosen quantity in both triangles) and as a plot of
// circles or ellipses coloured by the statistic.
#pragma once

#include "analyses/univariate/correlationCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTabWidget;

namespace stelk {

class grpaintbox;

class TcorrelationForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcorrelationForm(QWidget* owner);
    ~TcorrelationForm() override;

    QTabWidget* TabControl1 = nullptr;
    QGroupBox* corrGroup = nullptr;
    QRadioButton* pearsonRadio = nullptr;
    QRadioButton* spearmanDRadio = nullptr;
    QRadioButton* spearmanRSRadio = nullptr;
    QRadioButton* kendallRadio = nullptr;
    QRadioButton* polyserialRadio = nullptr;
    QRadioButton* partialRadio = nullptr;
    QRadioButton* phiRadio = nullptr;
    QRadioButton* tetraRadio = nullptr;
    QGroupBox* tableGroup = nullptr;
    QRadioButton* stat_and_pRadio = nullptr;
    QRadioButton* statisticRadio = nullptr;
    QRadioButton* pRadio = nullptr;
    QRadioButton* permutRadio = nullptr;
    QRadioButton* BayesRadio = nullptr;
    QCheckBox* bonfCheck = nullptr;
    QTableWidget* corrGrid = nullptr;

    // The plot tab.
    QGroupBox* sigGroup = nullptr;
    QRadioButton* pnoneRadio = nullptr;
    QRadioButton* pcrossRadio = nullptr;
    QRadioButton* pblankRadio = nullptr;
    QRadioButton* ppinkRadio = nullptr;
    QCheckBox* diagonalCheck = nullptr;
    QCheckBox* lowerCheck = nullptr;
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* numbersCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    grpaintbox* PaintBox1 = nullptr;

    void execute();
    void recalc();
    // False after it has shown its message.
    bool compute();
    void filltable();
    void columnsplot();
    void graphsetButtonClick();

    // The window's data and results (read by the tests).
    const Tmyarray* data() const { return arr.get(); }
    const CorrelationMatrices& results() const { return mats; }
    CorrStat statistic() const;

protected:
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
    int M = 0, N = 0;
    CorrelationMatrices mats;
};

}  // namespace stelk
