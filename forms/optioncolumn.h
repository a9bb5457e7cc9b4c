// The column of options beside a graph, at the right of the graph's page.
//
// At the window's own size and at any larger size the column shows every
// control whole, however wide its texts (result labels grow when results
// arrive), and the graph takes the width that is left. Only when the user
// makes the window smaller than its own size may the column give up width:
// first the graph gives way down to half its start width (or to what it
// had at the window's own size), then both do, the column down to two
// fifths of the page, and it scrolls sideways. Made large again, it shows
// whole again. Its whole height always stays in view.
//
// The window's own size holds the graph's start size beside the whole
// column: TanalysisForm grows its start size to what its pages ask for when
// it is first shown (TanalysisForm::ownsize).
#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace stelk {

class Toptioncolumn final : public QScrollArea {
public:
    // graph: the graph (or table, or report) beside it, whose size hint now
    // is its start size; leastwidth: the column's width at the least,
    // however narrow its controls. The column follows the width of the
    // page whose layout takes it in, beside the graph.
    explicit Toptioncolumn(QWidget* graph, int leastwidth = 0);

    // The widget that holds the controls, and its layout.
    QWidget* inner() const { return widget(); }
    QVBoxLayout* column() const { return column_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The width the column may take on a page of the given width.
    int allowedwidth(int pagewidth) const;
    // Applies allowedwidth to the page's width now.
    void fit();

    QPointer<QWidget> page_;
    QVBoxLayout* column_;
    int graphstart_;
    // Whether the page has had its first size.
    bool placed_ = false;
};

}  // namespace stelk
