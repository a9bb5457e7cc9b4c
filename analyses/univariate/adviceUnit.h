// The adviser's pop-up of the normality and stratified-table windows: a
// small portrait that, when clicked, opens a pop-up holding a report view
// with a ready-made sentence for reporting the main result.
#pragma once

#include <QFrame>
#include <QWidget>

namespace stelk {

class TreportView;

// The 32 by 32 portrait, drawn in code; a click on it emits clicked().
class TportraitImage : public QWidget {
    Q_OBJECT
public:
    explicit TportraitImage(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The pop-up: a borderless report view with word wrap on a gradient that
// ends in light yellow. `prundelHTMLText` holds the advice.
class TadvicePopup : public QFrame {
    Q_OBJECT
public:
    TadvicePopup(QSize size, QWidget* parent);
    TreportView* prundelHTMLText = nullptr;
    // Opens the pop-up beside the widget that was clicked.
    void popupAt(QWidget* anchor);
};

}  // namespace stelk
