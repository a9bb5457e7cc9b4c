// Indicator species analysis (Dufrene & Legendre 1997, Ecol. Monogr.
// 67:345): for every taxon and group the indicator value, specificity A
// (share of the summed group mean abundances) times fidelity B (share of
// the group's samples in which the taxon occurs), in percent, with a p from
// 9999 permutations of the rows' group labels. Computed once when the
// window opens; the options only redisplay.
#pragma once

#include <QStringList>
#include <array>
#include <functional>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;

namespace stelk {

class grpaintbox;

extern const std::array<const char*, 5> indvalDisplayCaptions;

struct IndvalResult {
    int g = 0, N = 0;
    TarrayDD A, B, IV, p;  // [group][taxon]
};

// x: rows 1..M, taxa 1..N (missing cells count as absences); groups 1..g
// (rows with MISSING_INT take no part). permutations: 9999 in the window.
// progress(percent) is called every so many permutations (it may stop the
// work by throwing).
IndvalResult indval(const TarrayDD& x, int M, int N, const TarrayI& groups, int g, int permutations,
                    const std::function<void(int)>& progress = {});

class TindvalForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TindvalForm(QWidget* owner);
    ~TindvalForm() override;

    QTabWidget* TabControl1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QTableWidget* indvalGrid = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* pcrossRadio = nullptr;
    QRadioButton* pblankRadio = nullptr;
    QRadioButton* ppinkRadio = nullptr;
    QRadioButton* pnoneRadio = nullptr;
    QCheckBox* bonfCheck = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void fillgrid();
    void columnsplot();

    const IndvalResult& result() const { return result_; }

protected:
    QWidget* currentOutput() const override;

private:
    IndvalResult result_;
    QStringList taxa_, groupnames_;
};

}  // namespace stelk
