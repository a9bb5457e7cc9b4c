#include "analyses/ordination/seriationUnit.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/dendrogram.h"
#include "forms/virtualGrid.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// A row or column without any presence sorts after every other one.
constexpr double NOPRESENCE = 1e10;

// At most this many passes; reaching it gives no notice.
constexpr int MAXPASSES = 50;

int rowsof(const TarrayDD& d) { return static_cast<int>(d.rows()); }
int colsof(const TarrayDD& d) { return static_cast<int>(d.cols()); }

void reordernames(std::vector<std::string>* names, const TarrayD& order, int n) {
    if (!names) return;
    std::vector<std::string> moved(static_cast<std::size_t>(n));
    for (int r = 1; r <= n; ++r) {
        const std::size_t src = static_cast<std::size_t>(order[static_cast<std::size_t>(r)]) - 1;
        moved[static_cast<std::size_t>(r) - 1] = src < names->size() ? (*names)[src] : std::string();
    }
    *names = std::move(moved);
}

// One sort of the rows (byrows) or of the columns by the mean position of
// their presences. True when a value of the matrix changed place: rows with
// equal values exchanging places are no change.
bool sortpass(TarrayDD& data, bool byrows, std::vector<std::string>* names) {
    const int M = rowsof(data), N = colsof(data);
    const int n = byrows ? M : N, m = byrows ? N : M;
    TarrayD keys(static_cast<std::size_t>(n) + 1), order(static_cast<std::size_t>(n) + 1);
    for (int a = 1; a <= n; ++a) {
        double sum = 0;
        int count = 0;
        for (int b = 1; b <= m; ++b) {
            const double v = byrows ? data[a][b] : data[b][a];
            if (v > 0) {
                sum += b;
                ++count;
            }
        }
        keys[a] = count > 0 ? sum / count : NOPRESENCE;
        order[a] = a;
    }
    sortvec2(n, keys, order);
    TarrayDD data2(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    bool changed = false;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            const int si = byrows ? static_cast<int>(order[i]) : i;
            const int sj = byrows ? j : static_cast<int>(order[j]);
            data2[i][j] = data[si][sj];
            if (data2[i][j] != data[i][j]) changed = true;
        }
    data = std::move(data2);
    reordernames(names, order, n);
    return changed;
}

std::string xmltext(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

int aniteration(TarrayDD& data, bool unconstrained, std::vector<std::string>* rownames,
                std::vector<std::string>* colnames, const std::function<void(int pass)>& pass) {
    int level = 0;
    bool changed = true;
    while (changed && level < MAXPASSES) {
        if (pass) pass(level + 1);
        changed = sortpass(data, true, rownames);
        if (unconstrained && sortpass(data, false, colnames)) changed = true;
        ++level;
    }
    return level;
}

double seriationcriterion(const TarrayDD& data) {
    const int M = rowsof(data), N = colsof(data);
    double T = 0, A = 0;
    for (int i = 1; i <= M; ++i) {
        int first = 0, last = 0;
        for (int j = 1; j <= N; ++j)
            if (data[i][j] > 0) {
                if (first == 0) first = j;
                last = j;
            }
        if (first == 0) continue;
        T += last - first + 1;
        for (int j = first; j <= last; ++j)
            if (!(data[i][j] > 0)) A += 1;
    }
    return T == 0 ? 0 : 1 - A / T;
}

void randomdata(TarrayDD& data) {
    const int M = rowsof(data), N = colsof(data);
    // Two distinct columns are needed for an exchange.
    if (N < 2) return;
    for (int i = 1; i <= M; ++i)
        for (int k = 1; k <= N; ++k) {
            int b = 0, c = 0;
            do {
                b = rtlRandom(N) + 1;
                c = rtlRandom(N) + 1;
            } while (b == c);
            std::swap(data[i][b], data[i][c]);
        }
}

SeriationResult computeSeriation(const TarrayDD& values, const std::vector<std::string>& rownames,
                                 const std::vector<std::string>& colnames, bool constrained,
                                 const std::function<void(int percent)>& progress) {
    const int M = rowsof(values), N = colsof(values);
    // The observed ordering and each replicate take an equal share of the
    // bar, each pass of an ordering a fiftieth of its share.
    const int stages = constrained ? SERIATION_REPLICATES + 1 : 1;
    int stage = 0;
    const auto pass = [&](int k) {
        if (progress) progress(static_cast<int>(100.0 * (stage + (k - 1.0) / MAXPASSES) / stages));
    };
    SeriationResult r;
    TarrayDD data = values;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (data[i][j] == MISSING) data[i][j] = 0;
    r.rownames = rownames;
    r.colnames = colnames;
    r.rownames.resize(static_cast<std::size_t>(M));
    r.colnames.resize(static_cast<std::size_t>(N));
    r.level = aniteration(data, !constrained, &r.rownames, &r.colnames, pass);

    // Kept as whole numbers in doubles: truncating a large value into an
    // integer type would overflow.
    r.serdata = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) r.serdata[i][j] = std::trunc(data[i][j]);
    r.dcrit = seriationcriterion(data);

    if (constrained) {
        r.montecarlo = true;
        r.randomcrit = TarrayD(SERIATION_REPLICATES + 1);
        for (int k = 1; k <= SERIATION_REPLICATES; ++k) {
            stage = k;
            pass(1);
            randomdata(data);
            aniteration(data, false, nullptr, nullptr, pass);
            r.randomcrit[static_cast<std::size_t>(k)] = seriationcriterion(data);
        }
        r.mean = meanvec(r.randomcrit);
        r.sd = stdevvec(r.randomcrit);
        r.z = r.sd == 0 ? 0 : (r.mean - r.dcrit) / r.sd;
        r.p = erfcomp(std::fabs(r.z) / std::sqrt(2.0));
    }
    return r;
}

std::string seriationsvg(const TarrayDD& serdata, const std::vector<std::string>& rownames,
                         const std::vector<std::string>& colnames) {
    const int M = rowsof(serdata), N = colsof(serdata);
    const int C = N + 1, R = M + 1;
    const int W = 20 * C + 200, H = 20 * R + 80;
    auto num = [](int v) { return std::to_string(v); };
    auto name = [](const std::vector<std::string>& list, int k) {
        return k >= 1 && static_cast<std::size_t>(k) <= list.size() ? xmltext(list[static_cast<std::size_t>(k) - 1])
                                                                     : std::string();
    };
    std::string s;
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "viewBox=\"0 0 " +
         num(W) + " " + num(H) + "\" width=\"100%\" height=\"100%\">\r\n";
    for (int j = 1; j <= N; ++j) {
        s += "<line x1=\"" + num(20 * j + 200) + "\" y1=\"100\" x2=\"" + num(20 * j + 200) + "\" y2=\"" + num(H) +
             "\" stroke-width=\"1\" stroke=\"black\" />\r\n";
        s += "<text transform=\"translate(" + num(20 * j + 197) +
             ",96),rotate(90)\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" text-anchor=\"end\">" +
             name(colnames, j) + "</text>\r\n";
    }
    for (int i = 1; i <= M; ++i) {
        s += "<line x1=\"210\" y1=\"" + num(20 * i + 90) + "\" x2=\"" + num(20 * C + 190) + "\" y2=\"" +
             num(20 * i + 90) + "\" stroke-width=\"1\" stroke=\"black\" />\r\n";
        s += "<text x=\"200\" y=\"" + num(20 * i + 95) +
             "\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" text-anchor=\"end\">" + name(rownames, i) +
             "</text>\r\n";
        for (int j = 1; j <= N; ++j)
            if (serdata[i][j] > 0)
                s += "<rect x=\"" + num(20 * j + 192) + "\" y=\"" + num(20 * i + 82) +
                     "\" width=\"16\" height=\"16\" fill=\"black\" stroke=\"none\" />\r\n";
    }
    s += "</svg>\r\n";
    return s;
}

// ---- Window half -------------------------------------------------------------

namespace {

// Paints every data cell over its text: the integers stay in the grid for
// Copy but the screen shows black and white cells.
class SeriationCellDelegate : public QStyledItemDelegate {
public:
    explicit SeriationCellDelegate(TseriationForm* form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const unsigned fill = form_->cellfill(index.column(), index.row());
        if (fill != 0) painter->fillRect(option.rect, QColor::fromRgba(fill));
    }

private:
    TseriationForm* form_;
};

}  // namespace

TseriationForm::TseriationForm(QWidget* owner) : TanalysisForm(owner, "Seriation", "seriation.html", QSize(541, 409)) {
    auto* row = new QHBoxLayout;
    contentLayout()->addLayout(row);
    seriGrid = new TvirtualGrid("seriGrid");
    seriGrid->horizontalHeader()->setDefaultSectionSize(40);
    seriGrid->verticalHeader()->setDefaultSectionSize(20);
    seriGrid->setItemDelegate(new SeriationCellDelegate(this));
    row->addWidget(seriGrid, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    auto* constraints = new QGroupBox("Constraints");
    auto* cbox = new QVBoxLayout(constraints);
    constrainedRadio = new QRadioButton("Constrained");
    constrainedRadio->setObjectName("constrainedRadio");
    constrainedRadio->setChecked(true);
    unconstrainedRadio = new QRadioButton("Unconstrained");
    unconstrainedRadio->setObjectName("unconstrainedRadio");
    cbox->addWidget(constrainedRadio);
    cbox->addWidget(unconstrainedRadio);
    side->addWidget(constraints);

    auto label = [side](const QString& text, const char* name) {
        auto* l = new QLabel(text);
        if (name) l->setObjectName(name);
        side->addWidget(l);
        return l;
    };
    label("Criterion:", nullptr);
    critLabel = label(QString(), "critLabel");
    QLabel* mc = label("Monte Carlo:", "montecarloCaption");
    QLabel* meanCaption = label("Mean:", "meanCaption");
    meanLabel = label(QString(), "meanLabel");
    QLabel* stdCaption = label("StdDev:", "stdCaption");
    stdLabel = label(QString(), "stdLabel");
    QLabel* zCaption = label("Z:", "zCaption");
    zLabel = label(QString(), "zLabel");
    QLabel* pCaption = label("p(random):", "pCaption");
    pLabel = label(QString(), "pLabel");
    montecarloLabels = {mc, meanCaption, meanLabel, stdCaption, stdLabel, zCaption, zLabel, pCaption, pLabel};
    saveButton = new QPushButton("Save as SVG");
    saveButton->setObjectName("saveButton");
    side->addWidget(saveButton);
    side->addStretch();

    connect(constrainedRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) compute();
    });
    connect(unconstrainedRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) compute();
    });
    connect(saveButton, &QPushButton::clicked, this, &TseriationForm::saveButtonClick);
}

TseriationForm::~TseriationForm() = default;

QWidget* TseriationForm::currentOutput() const { return seriGrid; }

void TseriationForm::execute() {
    // A menu command must not swap the data under a running computation.
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm || !mainForm->getarray(fresh, false)) return;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) {
        showError("At least 2 rows and 2 columns required");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numrows;
    N = arr->numcolumns;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (arr->arr[i][j] == MISSING) arr->arr[i][j] = 0;
    // Results of an earlier selection do not belong to the new rows.
    computed = false;
    seriGrid->setcells(0, 0, {});
    compute();
    show();
}

void TseriationForm::compute() {
    if (!arr || processing) return;
    auto values = std::make_shared<TarrayDD>(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) (*values)[i][j] = arr->arr[i][j];
    auto fresh = std::make_shared<SeriationResult>();
    const bool constrained = constrainedRadio->isChecked();
    // Each mode button starts a computation: both wait while one runs.
    startbackground(
        [values, fresh, constrained, rownames = arr->rownames, colnames = arr->colnames](const BusyProgress& progress) {
            *fresh = computeSeriation(*values, rownames, colnames, constrained, progress);
        },
        [this, fresh] {
            res = std::move(*fresh);
            computed = true;
            showresult();
        },
        {constrainedRadio, unconstrainedRadio});
}

void TseriationForm::showresult() {
    // The cells are formatted when shown; they read the result, which is
    // replaced only together with the next fill.
    seriGrid->setcells(N + 1, M + 1, [this](int j, int i) -> QString {
        if (i == 0) return j == 0 ? QString() : QString::fromStdString(res.colnames[j - 1]);
        if (j == 0) return QString::fromStdString(res.rownames[i - 1]);
        return QString::number(res.serdata[i][j], 'f', 0);
    });
    seriGrid->setColumnWidth(0, 64);
    seriGrid->setRowHeight(0, 64);
    critLabel->setText(mainForm->myfloat(res.dcrit, 6, 2));
    if (res.montecarlo) {
        meanLabel->setText(mainForm->myfloat(res.mean, 6, 2));
        stdLabel->setText(mainForm->myfloat(res.sd, 6, 2));
        zLabel->setText(mainForm->myfloat(res.z, 6, 2));
        pLabel->setText(mainForm->myfloat(res.p, 6, 2));
    }
    for (QLabel* l : montecarloLabels) l->setVisible(res.montecarlo);
}

void TseriationForm::copyButtonClick() {
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(gridtotext(seriGrid->model()));
}

unsigned TseriationForm::cellfill(int col, int row) const {
    if (!computed || col < 1 || row < 1 || col > colsof(res.serdata) || row > rowsof(res.serdata)) return 0;
    return res.serdata[row][col] >= 1 ? 0xFF000000u : 0xFFFFFFFFu;
}

void TseriationForm::saveButtonClick() {
    if (!computed) return;
    const QString filename = getSaveFileName("Save as SVG", "SVG (*.svg)");
    if (filename.isEmpty()) return;
    // The file replaces an earlier one only when written completely; a
    // failure is reported with the system's reason.
    savedendrotext(filename, seriationsvg(res.serdata, res.rownames, res.colnames));
}

}  // namespace stelk
