// The expression evaluator window: applies a formula to every known value
// of the selected columns and writes the results back into the same cells,
// one undo step for the whole change. The formula is typed or built by
// clicking names in four lists; earlier formulas come back with the arrow
// keys. The window is made once at start-up and only hidden by Close, so
// the formula and its history stay for the next opening.
#pragma once

#include <QStringList>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/selection.h"
#include "tools/mathParser.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace stelk {

class TSheetChange;

class TexpressionForm : public QWidget, public TmathParser {
    Q_OBJECT
public:
    explicit TexpressionForm(QWidget* owner = nullptr);
    ~TexpressionForm() override;

    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* colListBox = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QListWidget* valListBox = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListWidget* funListBox = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QListWidget* opsListBox = nullptr;

    // The selection while Compute runs (null otherwise), the number of its
    // columns and the length of the column being computed.
    TcolumnsP cols;
    int N = 0;
    int M = 0;
    // The formulas computed so far, oldest first, and the one shown last.
    QStringList history;
    int historypos = 0;

    // Notes the current sheet, lists its column names and shows the window.
    void execute();
    void computeButtonClick();
    void closeButtonClick();
    void colListBoxItemClick(QListWidgetItem* item);
    void funListBoxItemClick(QListWidgetItem* item);
    void opsListBoxItemClick(QListWidgetItem* item);
    void valListBoxItemClick(QListWidgetItem* item);
    // Up and Down walk the history; other keys are not handled.
    void Edit1KeyDown(int key);

    // One dialog per Compute: a number text that does not convert is met at
    // every cell, and says so once.
    void MathParserParseError(ErrorRange code) override;

protected:
    double columnvalue(const std::string& name) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate();
    void insertText(const QString& text);
    // Compute's work: reads the selection, evaluates every cell and writes
    // the results.
    void evaluate();

    // While Compute runs: the sheet row of the cell being computed, which
    // column references read; the recorded sheet's columns by upper-cased
    // name (the first of equal names), and what has been computed so far
    // per sheet column and row (NaN where nothing was), which column
    // references read in place of the sheet.
    int row_ = 0;
    std::unordered_map<std::string, int> columnindex_;
    struct Written {
        std::vector<double> value;
        std::vector<char> readback;  // value already replaced by what its text reads as
    };
    std::unordered_map<int, Written> written_;
    bool lastknown_ = false;
    std::string lastname_;
    int lastcol_ = 0;
    bool errorshown_ = false;
};

// The one evaluator window, made at start-up (null before).
extern TexpressionForm* expressionForm;

}  // namespace stelk
