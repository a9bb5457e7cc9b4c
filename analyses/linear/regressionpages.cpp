#include "analyses/linear/regressionpages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "graph/grpaintbox.h"
#include "platform/reportview.h"

namespace stelk {

TplotTab beginplottab(QSize boxsize) {
    TplotTab t;
    t.tabs = new QTabWidget;
    t.tabs->setObjectName("TabControl1");
    t.page = new QWidget;
    t.row = new QHBoxLayout(t.page);
    t.box = new grpaintbox(boxsize);
    t.box->setObjectName("PaintBox1");
    t.row->addWidget(t.box, 1);
    t.panel = new QVBoxLayout;
    return t;
}

QPushButton* finishplottab(const TplotTab& t) {
    auto* b = new QPushButton("Graph settings");
    b->setObjectName("graphsetButton");
    t.panel->addWidget(b);
    t.panel->addStretch();
    t.row->addLayout(t.panel);
    t.tabs->addTab(t.page, "Plot");
    return b;
}

TreportView* computingreport(const char* name) {
    auto* view = new TreportView;
    view->setObjectName(name);
    view->setReport("Computing ...");
    return view;
}

}  // namespace stelk
