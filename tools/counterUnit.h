// The counter: a tally counter for counting specimens or observations into
// one row of the data sheet. One panel per selected data column, each with a
// plus and a minus button, a keyboard shortcut, its count and a bar with
// its share of the total. The counts start from the numbers in the row and
// go back into it when the window closes.
#pragma once

#include <QFrame>
#include <QWidget>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace stelk {

class Tcpanel : public QFrame {
    Q_OBJECT
public:
    explicit Tcpanel(QWidget* parent);
    QLabel* namelabel = nullptr;
    QProgressBar* progressbar = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* plusbutton = nullptr;
    QPushButton* minusbutton = nullptr;
    int count = 0;
    int index = 0;     // 0 for the first panel
    int startcount = 0;  // the count read from the sheet
};

class TcounterForm : public QWidget {
    Q_OBJECT
public:
    explicit TcounterForm(QWidget* owner = nullptr);

    QWidget* Panel1 = nullptr;
    QPushButton* closeButton = nullptr;
    QCheckBox* beepCheck = nullptr;
    QCheckBox* beep10Check = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* totLabel = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Rectangle1 = nullptr;

    std::vector<Tcpanel*> cpanels;  // slots 1..N
    int totalcount = 0;
    int N = 0;
    int row = 0;       // the sheet row counted into
    int colstart = 0;  // the sheet column of panel 1
    int sheet = 1;     // the sheet current at set-up: 1 or 2

    void execute();
    // The click handlers of every panel's buttons; the panel is the
    // sender's parent.
    void plusbuttonclick(QObject* Sender);
    void minusbuttonclick(QObject* Sender);
    void updateprogress();
    void changefonts();
    // A typed character: "1".."9", "0" and "a".."z" count for panels 1..36.
    void FormKeyDown(const QString& text);
    void closeButtonClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Writes the counts that changed into their cells; the others keep
    // their text.
    void writecounts();
    void removepanels();
    // Places the panels in rows of eight, as wide as their names need, and
    // sizes the window to them.
    void placepanels();
};

}  // namespace stelk
