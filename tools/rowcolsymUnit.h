// The row colours and symbols window: sets the colour and plotting symbol of
// the selected rows, one per group of the selection's first Group column
// (a small table, edited by hand or filled automatically), or colours
// graded by the values of the first selected data column; and loads the
// pictures that rows can use as the symbols "Image 1" to "Image 8". Every
// change is written into the sheet at once, as one undo step.
#pragma once

#include <QWidget>
#include <array>

#include "app/selection.h"
#include "platform/sheetmodel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace stelk {

class TrowcolsymForm : public QWidget {
    Q_OBJECT
public:
    explicit TrowcolsymForm(QWidget* owner = nullptr);

    QLabel* Label2 = nullptr;
    QTableWidget* symGrid = nullptr;
    QCheckBox* keepcolCheck = nullptr;
    QCheckBox* keepsymCheck = nullptr;
    QPushButton* autocolorButton = nullptr;
    QComboBox* schemeCombo = nullptr;
    QPushButton* colscaleButton = nullptr;
    QComboBox* colorCombo = nullptr;
    QPushButton* autosymbolButton = nullptr;
    std::array<QPushButton*, 9> imageButtons{};  // imageButton1..8 in slots 1..8
    std::array<QLabel*, 9> images{};             // Image1..8 in slots 1..8
    QLabel* Label1 = nullptr;
    QPushButton* closeButton = nullptr;

    TmyarrayP arr;  // the selection taken by execute
    int sheet = 1;  // the sheet current at execute: 1 or 2

    void execute();
    // Writes the table's colours and symbols into the rows of their groups.
    void updategrid();
    void autocolorButtonClick();
    void autosymbolButtonClick();
    void colscaleButtonClick();
    // After an edit of table cell (ACol, ARow): a colour's text follows the
    // colour picked; then the table is written into the sheet.
    void symGridCellEditDone(int ACol, int ARow);
    void keepcolCheckChange();
    void keepsymCheckChange();
    // Asks for a picture file and loads it as symbol picture num (1..8).
    void imageButtonClick(int num);
    void openimage(const QString& fname, int num);
    // The colour of a value on the colour scale chosen in colorCombo.
    TColor color_map(double val, double minval, double maxval) const;
    void closeButtonClick();
};

}  // namespace stelk
