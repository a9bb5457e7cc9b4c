// The column of options beside a graph, at the right of the graph's page.
//
// The column shows every control whole at any size the window can take,
// however wide its texts (result labels grow when results arrive): it is
// exactly as wide and at least as tall as its controls need, and the graph
// beside it takes the rest of the page. Its width and height are part of
// the window's least size, so a window made small gives way in its graph,
// never in its options; options that scroll sideways hide the ends of
// their captions and results.
#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace stelk {

class Toptioncolumn final : public QScrollArea {
public:
    // leastwidth: the column's width at the least, however narrow its
    // controls.
    explicit Toptioncolumn(int leastwidth = 0);

    // The widget that holds the controls, and its layout.
    QWidget* inner() const { return widget(); }
    QVBoxLayout* column() const { return column_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* column_;
};

}  // namespace stelk
