// The settings window: the decimal mark of the numbers that result windows
// show, and the decimals with which the data sheets show numeric cells. Both
// are fields of the main window; every change takes effect at once and the
// window keeps nothing of its own.
#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace stelk {

class TsettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit TsettingsForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* localeRadio = nullptr;
    QRadioButton* periodRadio = nullptr;
    QRadioButton* commaRadio = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* decimalCombo = nullptr;
    QPushButton* closeButton = nullptr;

    // Shows the window without blocking the main window.
    void execute();

    void FormCreate();
    void localeRadioChange();
    void periodRadioChange();
    void commaRadioChange();
    void decimalComboChange();
    void closeButtonClick();
};

}  // namespace stelk
