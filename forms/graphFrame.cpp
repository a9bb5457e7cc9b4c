#include "forms/graphFrame.h"

#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/optioncolumn.h"
#include "forms/virtualGrid.h"
#include "graph/grcolors.h"
#include "graph/grprefwindow.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

TgraphFrame::TgraphFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize clientsize,
                         QSize bitmapsize)
    : TanalysisForm(owner, caption, helppage, clientsize) {
    graphPage = new QWidget(Layout1);
    auto* row = new QHBoxLayout(graphPage);
    row->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new grpaintbox(bitmapsize, graphPage);
    row->addWidget(PaintBox1, 1);
    auto* column = new Toptioncolumn(148);
    column->setObjectName("Panel2Column");
    Panel2 = column->inner();
    Panel2->setObjectName("Panel2");
    panel_ = column->column();
    panel_->setContentsMargins(4, 4, 4, 4);
    row->addWidget(column);
    contentLayout()->addWidget(graphPage, 1);
}

TgraphFrame::~TgraphFrame() = default;

QCheckBox* TgraphFrame::addoption(const char* name, const char* text, bool checked, QVBoxLayout* box) {
    auto* c = new QCheckBox(QString::fromUtf8(text), Panel2);
    c->setObjectName(name);
    c->setChecked(checked);
    (box ? box : panel_)->addWidget(c);
    connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    return c;
}

QRadioButton* TgraphFrame::addradio(const char* name, const char* text, bool checked, QWidget* box) {
    auto* b = new QRadioButton(QString::fromUtf8(text), box);
    b->setObjectName(name);
    b->setChecked(checked);
    box->layout()->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected) columnsplot();
    });
    return b;
}

void TgraphFrame::finishpanel(bool onbottom) {
    graphsetButton = new QPushButton("Graph settings", this);
    graphsetButton->setObjectName("graphsetButton");
    connect(graphsetButton, &QPushButton::clicked, this, &TgraphFrame::graphsetButtonClick);
    panel_->addStretch();
    if (onbottom) {
        // After Help, on the bottom row of buttons.
        if (auto* bottom = qobject_cast<QBoxLayout*>(helpButton->parentWidget()->layout())) {
            for (int i = 0; i < bottom->count(); ++i) {
                auto* item = bottom->itemAt(i);
                if (!item->layout()) continue;
                auto* inner = qobject_cast<QBoxLayout*>(item->layout());
                if (inner && inner->indexOf(helpButton) >= 0) {
                    inner->insertWidget(inner->indexOf(helpButton) + 1, graphsetButton);
                    return;
                }
            }
        }
    }
    panel_->addWidget(graphsetButton);
}

void TgraphFrame::setchecksilently(QCheckBox* box, bool checked) {
    const bool old = box->blockSignals(true);
    box->setChecked(checked);
    box->blockSignals(old);
}

void TgraphFrame::startexecute(bool keepgraph) {
    // A plot still being built in the background was made of the data this
    // run releases: it is overtaken, whether the new selection is drawn or
    // refused.
    ++plotsbegun_;
    if (!keepgraph) PaintBox1->releasegraph();
    releasedata();
}

void TgraphFrame::releasedata() {
    columns.reset();
    arr.reset();
}

QString toomanyshapesmessage(long long count, long long most, const QString& shapes, const QString& units) {
    if (count <= most) return QString();
    return QStringLiteral("%1 %2 cannot be drawn; select at most %3 %4").arg(count).arg(shapes).arg(most).arg(units);
}

bool TgraphFrame::toomanyshapes(long long count, long long most, const QString& shapes, const QString& units) {
    const QString refusal = toomanyshapesmessage(count, most, shapes, units);
    if (refusal.isEmpty()) return false;
    showError(refusal);
    releasedata();
    return true;
}

grcontext& TgraphFrame::beginplot(bool* fresh, bool withcallback) {
    ++plotsbegun_;
    bool made = false;
    Tprocedure replot;
    // The settings window stays open while a plot is built in the
    // background: a second build meanwhile would take the first one's Stop
    // and its end would enable the controls while the second one runs. The
    // change is plotted once the build has ended.
    if (withcallback)
        replot = [this] {
            replotwanted_ = processing;
            if (!processing) columnsplot();
        };
    grcontext& g = PaintBox1->beginplot(std::move(replot), &made);
    if (made) g.axes = true;
    if (fresh) *fresh = made;
    return g;
}

void TgraphFrame::addnumberstab(const QString& graphcaption, QWidget* grid) {
    TabControl1 = new QTabWidget(Layout1);
    TabControl1->setObjectName("TabControl1");
    contentLayout()->removeWidget(graphPage);
    contentLayout()->addWidget(TabControl1, 1);
    TabItem1 = graphPage;
    TabItem1->setObjectName("TabItem1");
    TabControl1->addTab(TabItem1, graphcaption);
    TabItem2 = new QWidget;
    TabItem2->setObjectName("TabItem2");
    auto* numbers = new QVBoxLayout(TabItem2);
    if (grid) {
        grid->setParent(TabItem2);
        numbers_ = grid;
    } else {
        numbers_ = TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1", TabItem2);
    }
    numbers->addWidget(numbers_);
    TabControl1->addTab(TabItem2, "Numbers");
}

QWidget* TgraphFrame::currentOutput() const {
    if (TabControl1 && TabControl1->currentWidget() == TabItem2) return numbers_;
    return PaintBox1;
}

void TgraphFrame::copyButtonClick() {
    if (!copyvirtualgrid(currentOutput())) TanalysisForm::copyButtonClick();
}

void TgraphFrame::boxfollowswindow(boxrule which, std::function<int(int, int)> rule) {
    // The box leaves the layout for a place of its own, so that its size
    // follows the rule instead of the layout (and never holds the window's
    // size up).
    placebyrule(PaintBox1, [this, which, rule = std::move(rule)](QSize place) {
        const int ruled = rule(width(), place.width());
        if (ruled < 0) return place;
        return which == boxrule::boxheight ? QSize(place.width(), ruled) : QSize(ruled, place.height());
    });
}

void TgraphFrame::fitbox() { fitruledbox(PaintBox1); }

void TgraphFrame::resizeEvent(QResizeEvent* event) {
    TanalysisForm::resizeEvent(event);
    fitbox();
}

namespace {

// The block row of the column's first entry (which may lie outside the
// record, below 1 or past numrows); nullopt where the column's first grid
// row is not a row of the record.
std::optional<long> firstblockrow(const Tcolumns& c, const Tcolumn& col) {
    const auto& rows = c.gridrows.storage();
    if (rows.size() < 2) return std::nullopt;
    // Grid rows of the block rows ascend.
    const auto at = std::lower_bound(rows.begin() + 1, rows.end(), col.firstrow);
    if (at == rows.end() || *at != col.firstrow) return std::nullopt;
    return at - rows.begin();
}

int rowfrom(const Tcolumns& c, std::optional<long> first, int i) {
    if (!first) return 0;
    const long r = *first + i - 1;
    return r >= 1 && r <= c.numrows ? static_cast<int>(r) : 0;
}

}  // namespace

int blockrow(const Tcolumns& c, const Tcolumn& col, int i) { return rowfrom(c, firstblockrow(c, col), i); }

void TgraphFrame::endplot() {
    PaintBox1->endplot();
    keeproomforlabels(PaintBox1);
}

void TgraphFrame::buildinbackground(std::function<void(grcontext&, const BusyProgress&)> build,
                                    std::function<void(grcontext& g, bool fresh)> show, std::vector<QWidget*> controls) {
    const int plot = ++plotsbegun_;
    // This build reads the settings as they are now.
    replotwanted_ = false;
    auto built = std::make_shared<grobjectlist>();
    startbackground(
        [build = std::move(build), built](const BusyProgress& progress) {
            progress(0);
            grcontext scratch;
            build(scratch, progress);
            *built = std::move(scratch.grobjects);
            // A Stop clicked while the last objects were made is heard too.
            progress(100);
        },
        [this, plot, built, show = std::move(show)] {
            if (plot != plotsbegun_) return;
            bool fresh;
            grcontext& g = beginplot(&fresh);
            // The earlier list, emptied, is freed on a pool thread.
            auto earlier = std::make_shared<grobjectlist>(std::move(g.grobjects));
            g.grobjects = std::move(*built);
            releaseinbackground(std::move(earlier));
            show(g, fresh);
            if (std::exchange(replotwanted_, false)) columnsplot();
        },
        std::move(controls));
}

void TgraphFrame::makeplot(std::size_t objects, const std::function<void(grcontext& g, bool fresh)>& begun,
                           std::function<void(grcontext&, const BusyProgress*)> build,
                           std::function<void(grcontext&)> show, std::vector<QWidget*> controls) {
    // The new plot replaces the picture under way: it is given up rather
    // than waited for.
    PaintBox1->giveuppicture();
    const bool small = objects < backgroundfrom;
    if (small || !grc()) {
        bool fresh;
        grcontext& g = beginplot(&fresh);
        begun(g, fresh);
        if (small) {
            build(g, nullptr);
            show(g);
            return;
        }
    } else {
        // The graph on view stays until the new one is complete.
        begun(*grc(), false);
    }
    buildinbackground([build = std::move(build)](grcontext& g, const BusyProgress& progress) { build(g, &progress); },
                      [show = std::move(show)](grcontext& g, bool) { show(g); }, std::move(controls));
}

void TgraphFrame::graphsetButtonClick() { PaintBox1->showsettings(); }

TarrayD columnseries(const Tcolumn& col) {
    TarrayD v(static_cast<std::size_t>(std::max(col.nall, 0)) + 1, MISSING);
    for (int i = 1; i <= col.nall; ++i)
        if (static_cast<std::size_t>(i) < col.vec.length()) v[i] = col.vec[i];
    return v;
}

TarrayD presentvalues(const Tcolumn& col, int from) {
    TarrayI unused;
    return presentvalues(Tcolumns(), col, unused, from);
}

std::string sheetrowname(const TStringList& names, const TarrayI& gridrows, int i) {
    const auto k = static_cast<std::size_t>(i);
    if (i >= 1 && k <= names.size() && !names[k - 1].empty()) return names[k - 1];
    return std::to_string(i >= 1 && k < gridrows.length() ? gridrows[k] - 2 : i);
}

void numberunnamedrows(TStringList& names, const TarrayI& gridrows) {
    for (std::size_t i = 0; i < names.size() && i + 1 < gridrows.length(); ++i)
        if (names[i].empty()) names[i] = sheetrowname(names, gridrows, static_cast<int>(i + 1));
}

TarrayD presentvalues(const Tcolumns& c, const Tcolumn& col, TarrayI& rows, int from) {
    const bool split = col.groupnum1 != 0;
    // The column's entries follow the block rows from its first one on: the
    // first is looked up once, not once for each of hundreds of thousands.
    const std::optional<long> first = split || c.numrows == 0 ? std::nullopt : firstblockrow(c, col);
    const int last = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(col.nall, 0)),
                                                            col.vec.length() > 0 ? col.vec.length() - 1 : 0));
    const int start = std::max(from, 1);
    std::size_t n = 0;
    for (int i = start; i <= last; ++i) n += col.vec[i] != MISSING;
    TarrayD out(n + 1);
    rows = TarrayI(n + 1, 0);
    std::size_t k = 0;
    for (int i = start; i <= last; ++i)
        if (col.vec[i] != MISSING) {
            ++k;
            out[k] = col.vec[i];
            rows[k] = rowfrom(c, first, i);
        }
    return out;
}

TarrayCol palettecolours(int n, int scheme) {
    const std::vector<serieslook> looks = filledseries(std::max(n, 1), scheme);
    TarrayCol c(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (int i = 1; i <= n; ++i) c[i] = looks[static_cast<std::size_t>(i - 1)].colour;
    return c;
}

TarrayCol linecolours(int n, int scheme, TarrayI* rounds) {
    const std::vector<serieslook> looks = strokedseries(std::max(n, 1), scheme);
    TarrayCol c(static_cast<std::size_t>(std::max(n, 0)) + 1);
    if (rounds) *rounds = TarrayI(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        c[i] = looks[static_cast<std::size_t>(i - 1)].colour;
        if (rounds) (*rounds)[i] = looks[static_cast<std::size_t>(i - 1)].round;
    }
    return c;
}

void logseries(TarrayD& v) {
    for (std::size_t i = 1; i < v.length(); ++i)
        if (v[i] != MISSING) v[i] = v[i] > 0 ? std::log10(v[i]) : MISSING;
}

void average3(TarrayD& v) {
    if (v.length() < 2) return;
    const TarrayD c = v;
    const std::size_t n = v.length() - 1;
    for (std::size_t j = 1; j <= n; ++j) {
        if (c[j] == MISSING) continue;
        double l = c[j == 1 ? 1 : j - 1];
        double r = c[j == n ? n : j + 1];
        if (l == MISSING) l = c[j];
        if (r == MISSING) r = c[j];
        v[j] = (l + c[j] + r) / 3.0;
    }
}

}  // namespace stelk
