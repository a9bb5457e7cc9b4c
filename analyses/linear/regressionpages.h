// The plot page and the report that the regression windows build alike.
#pragma once

#include <QSize>

class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace stelk {

class TreportView;
class grpaintbox;

struct TplotTab {
    QTabWidget* tabs = nullptr;  // TabControl1
    QWidget* page = nullptr;
    QHBoxLayout* row = nullptr;
    grpaintbox* box = nullptr;   // PaintBox1
    QVBoxLayout* panel = nullptr;
};

// A tab control and a page with a paint box of boxsize at the left; the
// window's options go into panel, at the right once finishplottab ran.
TplotTab beginplottab(QSize boxsize);
// Ends the options with the "Graph settings" button (graphsetButton) and a
// stretch, and adds the page as the tab "Plot"; returns the button.
QPushButton* finishplottab(const TplotTab& t);
// A report view of that object name saying "Computing ..." until its
// report is set.
TreportView* computingreport(const char* name);

}  // namespace stelk
