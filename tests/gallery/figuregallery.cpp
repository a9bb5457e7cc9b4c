// The gallery: every window of the menu that draws a graph, opened on the
// shared fixtures as the figure test opens it (support/figurewalk.h), on
// its own fixture and on the table of long names that fits it,
// every graph on every tab saved as a PNG picture at the window's own size
// and at 60 % of it, with one HTML page that shows them all beside what
// the figure check finds in each; the 3D views too, with what their check
// finds (support/viewcheck3d.h).
//
//   figuregallery OUTPUT-FOLDER [DATA-FOLDER] [--small=WxH] [--field=FIRST-LAST] [--table=FILE]
//                 [--fontsize=POINTS] [--export] [--placements] [CAPTION...]
//
// --small shows the windows at that size in place of 60 % of their own.
// --fontsize gives every graph that type size, as the graph preferences'
// size list does (11 is the size a graph starts with; 14.3 is 130 % of it).
// --export also saves each graph as NNN.svg and NNN.pdf beside its picture.
// --placements writes every label's place (in full precision), whether it
// is led to its mark and from how far, and whether it was left out, of
// every graph drawn, to placements.txt: two builds of the label placement
// that must place alike are compared by that file.
// --table opens the windows named (they must be named) on that one CSV
// file read as the program's text import reads it (first line the column
// names, first column the row names), all its numeric
// columns selected, or those named after the caption, "XY graph=a|b";
// "@combo:item" after it chooses an item, "PCoA@corrCombo:User-supplied distance",
// "@box" turns a check box on, "Barchart/Boxplot@typeComboBox:Bar chart@flipCheck",
// and "@?text" answers the window's next question, "Redundancy Analysis (RDA)@?16".
// --field shows the field tables of those seeds (support/fieldtables.h)
// in the windows the seeds open them in, in place of the fixtures.
// With captions, only those windows (a caption with its fixture,
// "Pie chart [taxa]", only that run of it). gallery.sh beside this file builds
// and runs it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <deque>

#include "graph/grplacekept.h"

#include "forms/mixeddistForm.h"
#include "graph/grexport.h"
#include "menu/mainMenu.h"
#include "platform/graphtype.h"
#include "support/fieldtables.h"
#include "support/figureexport.h"
#include "support/figurewalk.h"
#include "support/testdialogs.h"
#include "support/testscreen.h"
#include "support/viewcheck3d.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// The places the last render of g gave its labels, one line a text object
// of the kinds that are placed, under a heading line that names the graph.
void writeplacements(QTextStream& out, const grcontext& g, const QString& heading) {
    auto exact = [](double v) { return QString::number(v, 'g', 17); };
    out << heading << " placed " << g.labelsplaced << " ledfar " << g.labelsledfar << "\n";
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (o.otyp != otype::Txt) continue;
        double gap = 0;
        const bool led = labelleader(g, static_cast<int>(i), gap);
        out << i << " " << exact(o.x1) << " " << exact(o.y1) << " " << (led ? "led " + exact(gap) : QStringLiteral("beside"))
            << (labelleftout(g, static_cast<int>(i)) ? " out" : "") << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    usetestscreen();
    QApplication app(argc, argv);
    registergraphtype();
    if (argc < 2) {
        std::fprintf(stderr, "usage: figuregallery OUTPUT-FOLDER [DATA-FOLDER] [CAPTION...]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    const QString data = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(STELK_TEST_DATA);
    QStringList only;
    int firstfield = 0, lastfield = -1;
    QString table;
    float fontsize = 0;
    bool exportfiles = false;
    bool placements = false;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--small="))) {
            const QStringList wh = arg.mid(8).split(QLatin1Char('x'));
            fixedsmallsize() = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (arg.startsWith(QLatin1String("--field="))) {
            const QStringList range = arg.mid(8).split(QLatin1Char('-'));
            firstfield = range.value(0).toInt();
            lastfield = range.size() > 1 ? range.value(1).toInt() : firstfield;
        } else if (arg.startsWith(QLatin1String("--table="))) {
            table = arg.mid(8);
        } else if (arg.startsWith(QLatin1String("--fontsize="))) {
            fontsize = arg.mid(11).toFloat();
        } else if (arg == QLatin1String("--export")) {
            exportfiles = true;
        } else if (arg == QLatin1String("--placements")) {
            placements = true;
        } else {
            only << arg;
        }
    }

    installRecordingDialogs();
    // The messages a window shows are kept, so that one that draws nothing
    // says why beside its name.
    const figuredialogs answering;
    const std::map<QString, Tfigurefixture> shared = loadfixtures(data);
    // The runs: every figure window on the fixtures, or the field tables.
    struct Tgalleryrun {
        Tfigurerun run;
        std::map<QString, Tfigurefixture> own;  // a field table, when not empty
    };
    std::vector<Tgalleryrun> runs;
    // Column names outlive the runs that point at them.
    std::deque<std::string> names;
    if (!table.isEmpty()) {
        const QFileInfo file(table);
        const QByteArray base = file.completeBaseName().toUtf8();
        const char* fixture = names.emplace_back(base.constData()).c_str();
        const std::map<QString, Tfigurefixture> own = {{QString::fromUtf8(base), importfixture(file.absoluteFilePath())}};
        for (const QString& each : only) {
            const QStringList choice = each.split(QLatin1Char('@'));
            const QStringList parts = choice[0].split(QLatin1Char('='));
            Tfigurewindow w = figurewindow(names.emplace_back(parts[0].toStdString()).c_str());
            w.caption = names.back().c_str();
            w.fixture = fixture;
            w.columns.clear();
            w.layout = nullptr;
            if (parts.size() > 1)
                for (const QString& c : parts[1].split(QLatin1Char('|'))) w.columns.push_back(names.emplace_back(c.toStdString()).c_str());
            // Answers given here replace those the window has on its fixture.
            if (!choice.mid(1).filter(QRegularExpression(QStringLiteral("^\\?"))).isEmpty()) w.answers.clear();
            for (const QString& step : choice.mid(1)) {
                // "?text" is typed into the window's next question: the number
                // of environmental variables of a constrained ordination.
                if (step.startsWith(QLatin1Char('?'))) {
                    w.answers.push_back(names.emplace_back(step.mid(1).toStdString()).c_str());
                    continue;
                }
                const QStringList item = step.split(QLatin1Char(':'));
                const char* control = names.emplace_back(item[0].toStdString()).c_str();
                if (item.size() > 1)
                    w.choices.push_back({control, names.emplace_back(item[1].toStdString()).c_str()});
                else
                    w.checks.push_back(control);
            }
            runs.push_back({{w, parts[0].toStdString() + " [" + base.toStdString() + "]"}, own});
        }
    } else if (lastfield >= firstfield) {
        for (int seed = firstfield; seed <= lastfield; ++seed) {
            Tfieldtable f = fieldtable(seed);
            runs.push_back({{f.window, f.what}, {{QString::fromLatin1(f.window.fixture), f.table}}});
        }
    } else {
        for (const TmenuRow& r : menuTable()) {
            if (!opensfigurewindow(r)) continue;
            for (const Tfigurerun& run : figureruns(r.caption))
                if (only.isEmpty() || only.contains(QString::fromLatin1(r.caption)) || only.contains(QString::fromStdString(run.name)))
                    runs.push_back({run, {}});
        }
    }

    QFile page(out.filePath(QStringLiteral("index.html")));
    if (!page.open(QIODevice::WriteOnly)) return 1;
    QTextStream html(&page);
    QFile placed(out.filePath(QStringLiteral("placements.txt")));
    if (placements && !placed.open(QIODevice::WriteOnly)) return 1;
    QTextStream places(&placed);
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Figure gallery</title>\n"
            "<style>body{font-family:sans-serif} td{vertical-align:top;padding:6px} img{border:1px solid #ccc}"
            " .faults{font-size:small;color:#a00;max-width:40em}</style></head><body>\n"
            "<h1>Figure gallery</h1>\n<table>\n";
    int n = 0;
    TmainForm form;
    buildMainMenu(form);
    form.show();
    for (const Tgalleryrun& each : runs) {
        const Tfigurerun& run = each.run;
        const std::map<QString, Tfigurefixture>& fixtures = each.own.empty() ? shared : each.own;
        const QString name = QString::fromStdString(run.name);
        const Tfigurewindow& w = run.window;
        const QSet<QWidget*> opened = openfigurewindow(form, w, fixtures);
        // A window that refuses its selection says why beside its name.
        if (opened.isEmpty())
            html << "<tr><td><b>" << name.toHtmlEscaped() << "</b><br>fixture " << w.fixture
                 << "</td><td>opens no window</td><td class=\"faults\">"
                 << dialogs().texts().join(QChar('\n')).toHtmlEscaped().replace(QChar('\n'), QStringLiteral("<br>")) << "</td></tr>\n";
        for (QWidget* win : opened) {
            const bool boxes = !win->findChildren<grpaintbox*>().isEmpty();
            const bool drawn = visitbothsizes(win, [&](const Tfigureview& v, const char* size) {
                grcontext& g = *v.box->grc();
                if (fontsize > 0 && g.fontsize != fontsize) {
                    // As the graph's settings window sets it: the window
                    // fits its figure to the type, as a user sees it.
                    g.fontsize = fontsize;
                    v.box->restyle();
                    searchedwithin(v.box);
                }
                if (!renderrecorded(g)) return;
                QImage picture;
                figureneeds needs = w.needs;
                needs.ownsize = QLatin1String(size) == QLatin1String("default");
                std::vector<figurefault> faults = allfigurefaults(g, needs, &picture);
                if (needs.ownsize)
                    for (figurefault& f : openscropped(win, v.box)) faults.push_back(std::move(f));
                const QString file = QStringLiteral("%1.png").arg(++n, 3, 10, QLatin1Char('0'));
                picture.save(out.filePath(file));
                if (placements) writeplacements(places, g, QStringLiteral("%1 %2 %3 %4").arg(file, name, v.tab, QLatin1String(size)));
                if (exportfiles)
                    for (const auto& [ending, type] : {std::pair{"svg", graphfiletype::Svg}, std::pair{"pdf", graphfiletype::Pdf}})
                        exportgraphfile(g, out.filePath(QStringLiteral("%1.%2").arg(n, 3, 10, QLatin1Char('0')).arg(QLatin1String(ending))), type);
                // The whole window beside it: a graph can be sound and
                // still be squeezed by its neighbours.
                const QString whole = QStringLiteral("%1w.png").arg(n, 3, 10, QLatin1Char('0'));
                win->grab().save(out.filePath(whole));
                html << "<tr><td><b>" << name.toHtmlEscaped() << "</b><br>" << v.tab.toHtmlEscaped() << " "
                     << v.box->objectName() << "<br>" << size << " " << picture.width() << " x " << picture.height()
                     << "<br>fixture " << w.fixture << "<br><a href=\"" << whole << "\">window</a></td><td><img src=\"" << file
                     << "\"></td><td class=\"faults\">";
                for (const figurefault& f : faults)
                    html << "rule " << f.rule << ": " << QString::fromStdString(f.what).toHtmlEscaped() << "<br>";
                html << "</td></tr>\n";
            });
            visitviewports(win, [&](const QString& tab, TViewport3D* view, const char* size) {
                const QImage picture = view->snapshot();
                const std::vector<figurefault> faults = viewfaults(*view);
                const QString file = QStringLiteral("%1.png").arg(++n, 3, 10, QLatin1Char('0'));
                picture.save(out.filePath(file));
                html << "<tr><td><b>" << name.toHtmlEscaped() << "</b><br>" << tab.toHtmlEscaped()
                     << " 3D view<br>" << size << " " << picture.width() << " x " << picture.height() << "<br>fixture "
                     << w.fixture << "</td><td><img src=\"" << file
                     << "\"></td><td class=\"faults\">";
                for (const figurefault& f : faults)
                    html << "rule " << f.rule << ": " << QString::fromStdString(f.what).toHtmlEscaped() << "<br>";
                html << "</td></tr>\n";
            });
            // A window of tables only is shown whole, at its own size.
            if (!boxes) {
                const QString whole = QStringLiteral("%1w.png").arg(++n, 3, 10, QLatin1Char('0'));
                win->grab().save(out.filePath(whole));
                html << "<tr><td><b>" << name.toHtmlEscaped() << "</b><br>fixture " << w.fixture
                     << "</td><td><img src=\"" << whole << "\"></td><td>no graph</td></tr>\n";
            }
            if (boxes && !drawn)
                html << "<tr><td><b>" << name.toHtmlEscaped() << "</b><br>fixture " << w.fixture
                     << "</td><td>draws nothing</td><td class=\"faults\">"
                     << dialogs().texts().join(QChar('\n')).toHtmlEscaped().replace(QChar('\n'), QStringLiteral("<br>")) << "</td></tr>\n";
            win->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dialogs().clear();
        std::printf("%s\n", run.name.c_str());
        std::fflush(stdout);
    }
    html << "</table></body></html>\n";
    return 0;
}
