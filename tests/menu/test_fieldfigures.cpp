// The landmark and series windows on tables of a field worker's own kind
// (tests/data/seriesfixtures.py), made as small as a user makes them and
// in other aspects: their option columns keep every control clear of the
// others (two axis lists drawn over each other read as one), and every
// specimen keeps its name at the window's own size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "graph/grlayout.h"
#include "graph/grmapping.h"
#include "menu/mainMenu.h"
#include "support/figurewalk.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// The main window with its menu, shown, and the dialog layer answering as
// in the figure walk, for one test.
struct Tfieldsession {
    const figuredialogs answering;
    TmainForm form;
    Tfieldsession() {
        buildMainMenu(form);
        form.show();
    }
};

// Opens the window of the walk's run of that name ("caption [fixture]", or
// the caption alone for the window's own fixture), as the walk opens it.
QSet<QWidget*> openrun(TmainForm& form, const std::string& run) {
    static const std::map<QString, Tfigurefixture> fixtures = loadfixtures(QStringLiteral(STELK_TEST_DATA));
    const std::string caption = run.substr(0, run.find(" ["));
    const std::vector<Tfigurerun> runs = figureruns(caption.c_str());
    const auto found = std::find_if(runs.begin(), runs.end(), [&](const Tfigurerun& r) { return r.name == run; });
    if (found == runs.end()) {
        ADD_FAILURE() << "the walk has no run " << run;
        return {};
    }
    Tfigurewindow w = found->window;
    w.caption = caption.c_str();
    const QSet<QWidget*> opened = openfigurewindow(form, w, fixtures);
    if (opened.isEmpty()) ADD_FAILURE() << run << " opens no window: " << dialogs().texts().join(" | ").toStdString();
    return opened;
}

// The controls a user reads or sets, shown on the window's current tab.
std::vector<QWidget*> shownfields(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLabel*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w);
        // A spin box's own editor and a combo box's parts are the control.
        if (!control || !w->isVisible() || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || w->inherits("QTabBar") || w->inherits("QToolButton"))
            continue;
        out.push_back(w);
    }
    return out;
}

std::string fieldname(QWidget* w) {
    QString text;
    if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString()) +
           " \"" + text.toStdString() + "\"";
}

// Two controls of the window that stand over each other, named.
std::string overlapping(QWidget* window) {
    const std::vector<QWidget*> fields = shownfields(window);
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            if (fields[i]->isAncestorOf(fields[j]) || fields[j]->isAncestorOf(fields[i])) continue;
            // What a scroll area hides of a control is not on view.
            const QRect a(fields[i]->mapTo(window, QPoint(0, 0)), fields[i]->size());
            const QRect b(fields[j]->mapTo(window, QPoint(0, 0)), fields[j]->size());
            if (a.intersects(b) && !fields[i]->visibleRegion().isEmpty() && !fields[j]->visibleRegion().isEmpty())
                return fieldname(fields[i]) + " over " + fieldname(fields[j]);
        }
    return {};
}

class FieldWindows : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(FieldWindows, KeepTheirControlsApartAtEverySizeAndAspect) {
    Tfieldsession session;
    TmainForm& form = session.form;
    const std::string run = GetParam();
    const QSet<QWidget*> opened = openrun(form, run);
    const QString pictures = qEnvironmentVariable("STELK_FIELD_PICTURES");
    for (QWidget* win : opened) {
        const QSize own = win->size();
        // Square, wide and tall windows, down to the small size users try.
        for (const QSize size : {own, QSize(430, 340), QSize(340, 430), QSize(600, 300), QSize(300, 600)}) {
            resizewindow(win, size);
            visittabs(win, [&](const QString& tab) {
                if (!pictures.isEmpty())
                    win->grab().save(QStringLiteral("%1/%2 %3 %4x%5.png")
                                         .arg(pictures, QString::fromStdString(run).replace('/', '-'), tab)
                                         .arg(size.width())
                                         .arg(size.height()));
                const std::string clash = overlapping(win);
                EXPECT_TRUE(clash.empty()) << run << ", tab " << tab.toStdString() << " at " << win->width()
                                           << " x " << win->height() << ": " << clash;
            });
        }
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The check itself: two axis lists squeezed over each other are found, the
// same lists one under the other are not.
TEST(FieldWindowsCheck, FindsControlsDrawnOverEachOther) {
    QWidget window;
    window.resize(200, 120);
    auto* x = new QComboBox(&window);
    auto* y = new QComboBox(&window);
    x->addItem("PC 3");
    y->addItem("PC 2");
    x->setGeometry(10, 10, 120, 24);
    y->setGeometry(10, 20, 120, 24);
    window.show();
    QApplication::processEvents();
    EXPECT_NE(overlapping(&window).find("PC 3"), std::string::npos) << overlapping(&window);
    y->move(10, 40);
    QApplication::processEvents();
    EXPECT_EQ(overlapping(&window), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, FieldWindows,
                         ::testing::Values("2D PCA (relative warps) [specimens2d]", "3D PCA (relative warps) [specimens3d]",
                                           "Thin-plate splines [specimens2d]", "Autocorrelation [monthly]",
                                           "Circular, one sample [directions]", "Kernel density [scatter]", "Gridding [scatter]"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return QString(i.param).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

namespace {

// A graph with an axis that counts (lags of a series, components of a
// scree plot, events of a dendrogram), the window's run that shows it (a
// caption, with its fixture after it where it is not the window's own),
// the tab it is on and whether the counting axis is the vertical one.
struct Tcountedaxis {
    const char* run;
    const char* tab;
    bool vertical = false;
};

// The numbers under the plot area of the graph's last render (its
// horizontal axis's tick labels), or left of it (its vertical axis's).
QStringList ticklabels(const grcontext& g, bool vertical) {
    QStringList out;
    const double foot = g.bitmap->height() - bottommargin(g);
    for (const grtextbox& t : g.drawntexts) {
        bool number = false;
        t.text.toDouble(&number);
        const bool beside = vertical ? t.box.right() <= g.xmargin : t.box.top() >= foot;
        if (t.role == grtextrole::Axis && number && beside) out << t.text;
    }
    return out;
}

void PrintTo(const Tcountedaxis& c, std::ostream* os) { *os << c.run << ", " << c.tab; }

class CountedAxes : public ::testing::TestWithParam<Tcountedaxis> {};

}  // namespace

TEST_P(CountedAxes, AreNumberedInWholeSteps) {
    Tfieldsession session;
    TmainForm& form = session.form;
    const Tcountedaxis c = GetParam();
    const std::string run = c.run;
    const QSet<QWidget*> opened = openrun(form, run);
    int graphs = 0;
    for (QWidget* win : opened) {
        atbothsizes(win, [&](const char* size) {
            visitfigures(win, [&](const Tfigureview& v) {
                if (v.tab != QLatin1String(c.tab)) return;
                grcontext& g = *v.box->grc();
                ASSERT_TRUE(renderrecorded(g));
                const QStringList ticks = ticklabels(g, c.vertical);
                EXPECT_GE(ticks.size(), 2) << run << " at " << size << ": " << ticks.join(", ").toStdString();
                const bool whole = std::all_of(ticks.begin(), ticks.end(), [](const QString& t) {
                    const double v = t.toDouble();
                    return v == std::round(v);
                });
                EXPECT_TRUE(whole) << run << " at " << size << " numbers its axis " << ticks.join(", ").toStdString();
                ++graphs;
            });
        });
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(graphs, 0) << run << " shows no graph on its tab " << c.tab;
}

// Series of 32 values have lags to 15, twenty-one components, a correlogram
// of distance classes to 70, four events: the counts whose usual steps are
// 1.5, 2.5, 7.5 and 0.5.
INSTANTIATE_TEST_SUITE_P(Windows, CountedAxes,
                         ::testing::Values(Tcountedaxis{"Autocorrelation", "Plot"},
                                           Tcountedaxis{"Autoassociation", "Plot"},
                                           Tcountedaxis{"Mantel correlogram", "Plot"},
                                           Tcountedaxis{"3D PCA (relative warps) [specimens3d]", "Scree plot"},
                                           Tcountedaxis{"2D PCA (relative warps) [specimens2d]", "Scree plot"},
                                           Tcountedaxis{"Ranking-Scaling", "Dendrogram", true}),
                         [](const ::testing::TestParamInfo<Tcountedaxis>& i) {
                             QString n = i.param.run;
                             return n.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

namespace {

// The same window on short names and on long ones: a name shown beside
// the graph may make its option column taller, not the graph narrower.
struct Tnamepair {
    const char* shortnames;
    const char* longnames;
};

void PrintTo(const Tnamepair& p, std::ostream* os) { *os << p.longnames; }

class LongNames : public ::testing::TestWithParam<Tnamepair> {};

// The width of the window's first graph with the window at `size`.
int graphwidth(TmainForm& form, const char* run, QSize size) {
    int width = 0;
    for (QWidget* win : openrun(form, run)) {
        resizewindow(win, size);
        if (auto* box = win->findChild<grpaintbox*>(QStringLiteral("PaintBox1"))) width = box->width();
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return width;
}

}  // namespace

TEST_P(LongNames, LeaveTheGraphItsWidth) {
    Tfieldsession session;
    TmainForm& form = session.form;
    const Tnamepair p = GetParam();
    for (const QSize size : {QSize(640, 480), QSize(430, 340)}) {
        const int plain = graphwidth(form, p.shortnames, size), named = graphwidth(form, p.longnames, size);
        EXPECT_GT(plain, 0) << p.shortnames;
        EXPECT_GE(named, plain - 8) << p.longnames << " at " << size.width() << " x " << size.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LongNames, ::testing::Values(Tnamepair{"Cross correlation", "Cross correlation [monthly]"}),
                         [](const ::testing::TestParamInfo<Tnamepair>& i) {
                             return QString(i.param.shortnames).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });
