// The "Remove uninformative" window: deletes from the current sheet the
// data columns and then the data rows that carry no information for an
// analysis (only zeros, only missing values, a single non-zero value, or
// one value repeated), by the criteria ticked. The whole sheet is examined,
// not the selection.
#pragma once

#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace stelk {

class TSheet;

// The criteria, each for rows and for columns.
struct TremovalOptions {
    bool allzerorows = false, allmissrows = false, singletonrows = false, constantrows = false;
    bool allzerocols = false, allmisscols = false, singletoncols = false, constantcols = false;
};

// The data columns to delete, judged on the sheet as it is (Group columns
// never), and the data rows to delete, judged over the columns that remain
// except the Group columns. A line without any filled data cell stays.
struct TremovalPlan {
    std::vector<int> cols, rows;
};
TremovalPlan removalplan(const TSheet& s, const TremovalOptions& o);

class TremovenodataForm : public QWidget {
    Q_OBJECT
public:
    explicit TremovenodataForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QCheckBox* allzerorowCheck = nullptr;
    QCheckBox* allmissrowCheck = nullptr;
    QCheckBox* singletonrowCheck = nullptr;
    QCheckBox* constantrowCheck = nullptr;
    QCheckBox* allzerocolumnCheck = nullptr;
    QCheckBox* allmisscolumnCheck = nullptr;
    QCheckBox* singletoncolumnCheck = nullptr;
    QCheckBox* constantcolumnCheck = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;

    void execute();
    // Removes by the ticked criteria from the current sheet, then closes.
    void computeButtonClick();
    void closeButtonClick();
};

}  // namespace stelk
