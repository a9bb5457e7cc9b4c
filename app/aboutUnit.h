// The about window: product name and version, credits and how to cite the
// program, with the program's icon fading in on a red disc.
#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace stelk {

class TaboutForm : public QWidget {
    Q_OBJECT
public:
    explicit TaboutForm(QWidget* owner = nullptr);

    QPushButton* closeButton = nullptr;
    QLabel* HTMLText = nullptr;
    QWidget* Circle1 = nullptr;
    QLabel* Image1 = nullptr;
    // The circle's opacity from 0 to 1 over 10 seconds, started by execute.
    QPropertyAnimation* FloatAnimation1 = nullptr;

    void execute();

    // The text of HTMLText for this build.
    static QString aboutText();
};

}  // namespace stelk
