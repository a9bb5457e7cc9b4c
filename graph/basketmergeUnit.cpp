#include "graph/basketmergeUnit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "graph/grpaintbox.h"
#include "graph/grscale.h"

namespace stelk {

TbasketmergeForm::TbasketmergeForm(QWidget* owner, const std::vector<grcontextU>& graphs)
    : QWidget(owner, Qt::Window), graphs_(&graphs) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("basketmergeForm");
    setWindowTitle("Merged basket graphics");
    resize(540, 400);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Layout1 = new QWidget(this);
    Layout1->setObjectName("Layout1");
    outer->addWidget(Layout1);
    auto* column = new QVBoxLayout(Layout1);
    auto* row = new QHBoxLayout;
    PaintBox1 = new grpaintbox(QSize(392, 360), Layout1);
    PaintBox1->setObjectName("PaintBox1");
    row->addWidget(PaintBox1, 1);
    Panel2 = new QWidget(Layout1);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(148);
    auto* side = new QVBoxLayout(Panel2);
    side->addStretch();
    graphsetButton = new QPushButton("Graph settings", Panel2);
    graphsetButton->setObjectName("graphsetButton");
    graphsetButton->setFixedSize(129, 22);
    side->addWidget(graphsetButton);
    row->addWidget(Panel2);
    column->addLayout(row, 1);
    auto* bottom = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(caption, Layout1);
        b->setObjectName(name);
        b->setFixedSize(74, 22);
        bottom->addWidget(b);
    };
    button(closeButton, "closeButton", "Close");
    button(copyButton, "copyButton", "Copy");
    button(printButton, "printButton", "Print");
    bottom->addStretch();
    column->addLayout(bottom);

    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(copyButton, &QPushButton::clicked, this, [this] { PaintBox1->copytoclipboard(); });
    connect(printButton, &QPushButton::clicked, this, [this] { PaintBox1->print(Layout1); });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

void TbasketmergeForm::execute(int index) {
    indx = index;
    PaintBox1->releasegraph();
    columnsplot();
    show();
}

void TbasketmergeForm::columnsplot() {
    // A new graph keeps the defaults: the basket graphs' titles, flags and
    // fonts are not taken over.
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); });
    const std::vector<grcontextU>& basket = *graphs_;
    const int count = static_cast<int>(basket.size());
    if (indx < 0) {
        for (int k = 0; k < count; ++k) mergeobjects(g, basket[static_cast<std::size_t>(k)]->grobjects);
    } else if (indx < count) {
        // One graph keeps the range its window had, its scales and colours.
        const grcontext& s = *basket[static_cast<std::size_t>(indx)];
        mergeobjects(g, s.grobjects);
        g.xscalestart = s.xscalestart;
        g.yscalestart = s.yscalestart;
        g.ellipselevel = s.ellipselevel;
        g.symbolsize = s.symbolsize;
        g.xscaleend = s.xscaleend;
        g.yscaleend = s.yscaleend;
        g.penwidth = s.penwidth;
        g.logx = s.logx;
        g.logy = s.logy;
        g.reversex = s.reversex;
        g.colorscalemin = s.colorscalemin;
        g.colorscalemax = s.colorscalemax;
        g.colorscheme = s.colorscheme;
    }
    setscale(g);
    if (indx < 0) autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
