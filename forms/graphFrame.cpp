#include "forms/graphFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grcolors.h"
#include "graph/grprefwindow.h"

namespace stelk {

TgraphFrame::TgraphFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize clientsize,
                         QSize bitmapsize)
    : TanalysisForm(owner, caption, helppage, clientsize) {
    graphPage = new QWidget(Layout1);
    auto* row = new QHBoxLayout(graphPage);
    row->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new grpaintbox(bitmapsize, graphPage);
    row->addWidget(PaintBox1, 1);
    Panel2 = new QWidget(graphPage);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(148);
    panel_ = new QVBoxLayout(Panel2);
    panel_->setContentsMargins(4, 4, 4, 4);
    row->addWidget(Panel2);
    contentLayout()->addWidget(graphPage, 1);
    if (helppage.isEmpty()) helpButton->setVisible(false);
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

void TgraphFrame::startexecute() {
    PaintBox1->releasegraph();
    releasedata();
}

void TgraphFrame::releasedata() { columns.reset(); }

grcontext& TgraphFrame::beginplot(bool* fresh) {
    bool made = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &made);
    if (made) g.axes = true;
    if (fresh) *fresh = made;
    return g;
}

void TgraphFrame::endplot() { PaintBox1->endplot(); }

void TgraphFrame::graphsetButtonClick() { PaintBox1->showsettings(); }

QStringList qlist(const TStringList& list) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const std::string& s : list) out << QString::fromStdString(s);
    return out;
}

TarrayD columnseries(const Tcolumn& col) {
    TarrayD v(static_cast<std::size_t>(std::max(col.nall, 0)) + 1, MISSING);
    for (int i = 1; i <= col.nall; ++i)
        if (static_cast<std::size_t>(i) < col.vec.length()) v[i] = col.vec[i];
    return v;
}

TarrayCol palettecolours(int n, int scheme) {
    const std::vector<TColor> p = getpalette(std::max(n, 1), scheme);
    TarrayCol c(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) c[i] = p[static_cast<std::size_t>(i - 1)];
    return c;
}

void logseries(TarrayD& v) {
    for (std::size_t i = 1; i < v.length(); ++i)
        if (v[i] != MISSING) v[i] = v[i] > 0 ? std::log10(v[i]) : 0.0;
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
