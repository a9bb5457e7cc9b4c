#include "analyses/calibration/cabreconUnit.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/calibration/calibrationCompute.h"
#include "app/mainUnit.h"
#include "forms/virtualGrid.h"
#include "forms/valuerange.h"
#include "graph/grexportdialog.h"
#include "numlib/linefit.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

}  // namespace

TarrayD cabfacreconstruct(const formats::CabfacTransfer& t, const TarrayDD& X, int rows,
                          const std::vector<std::string>& rownames) {
    const int N = t.N, M = t.M, E = t.E, f = t.f;
    // Each sample scaled to unit length, as the training samples were.
    TarrayDD Xs(sz(rows), sz(N), 0.0);
    for (int i = 1; i <= rows; ++i) {
        double ss = 0;
        for (int j = 1; j <= N; ++j) ss += X[i][j] * X[i][j];
        if (!(ss > 0))
            throw StelkError("Row " + rownames.at(static_cast<std::size_t>(i - 1)) +
                             " has only zero values - it cannot be scaled to unit length");
        const double len = std::sqrt(ss);
        for (int j = 1; j <= N; ++j) Xs[i][j] = X[i][j] / len;
    }
    // The training loadings and their varimax rotation, rebuilt from the
    // same inputs as the factor analysis used.
    TarrayDD B(sz(M), sz(E), 0.0);
    for (int m = 1; m <= M; ++m)
        for (int e = 1; e <= E; ++e) {
            double s = 0;
            for (int n = 1; n <= N; ++n) s += t.A[m][n] * t.F[n][e];
            B[m][e] = s;
        }
    TarrayDD R(sz(f), sz(f), 0.0);
    TarrayD communality(sz(M), 0.0);
    if (f > 0) varimax(f, M, E, B, R, communality);
    TarrayDD G(sz(N), sz(f), 0.0);
    for (int n = 1; n <= N; ++n)
        for (int k = 1; k <= f; ++k) {
            double s = 0;
            for (int l = 1; l <= f; ++l) s += t.F[n][l] * R[l][k];
            G[n][k] = s;
        }
    const int K = static_cast<int>(t.b.count());
    TarrayD estimate(sz(rows), 0.0);
    std::vector<double> L(sz(f)), D(sz(K), 0.0);
    for (int i = 1; i <= rows; ++i) {
        for (int k = 1; k <= f; ++k) {
            double s = 0;
            for (int n = 1; n <= N; ++n) s += Xs[i][n] * G[n][k];
            L[static_cast<std::size_t>(k)] = s;
        }
        // Squares, cross products (first index outer), linear terms; the
        // positions beyond them stay 0.
        std::fill(D.begin(), D.end(), 0.0);
        std::size_t p = 0;
        for (std::size_t j = 1; j <= static_cast<std::size_t>(f); ++j) D[++p] = L[j] * L[j];
        for (std::size_t j = 1; j < static_cast<std::size_t>(f); ++j)
            for (std::size_t k = j + 1; k <= static_cast<std::size_t>(f); ++k) D[++p] = L[j] * L[k];
        for (std::size_t j = 1; j <= static_cast<std::size_t>(f); ++j) D[++p] = L[j];
        double y = t.b[1];
        for (int q = 1; q < K; ++q) y += t.b[static_cast<std::size_t>(q + 1)] * D[static_cast<std::size_t>(q)];
        estimate[i] = y;
    }
    return estimate;
}

TcabreconForm::TcabreconForm(QWidget* owner)
    : TanalysisForm(owner, "Reconstruction from CABFAC", QString(), QSize(341, 400)) {
    // One row per sample, thousands of them: a virtual grid formats the
    // rows on view.
    StringGrid1 = new TvirtualGrid("StringGrid1", this);
    // The estimates start in the first row: the names are its only captions.
    StringGrid1->setcaptions(false, true);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(150);
    contentLayout()->addWidget(StringGrid1);
    helpButton->setVisible(false);
}

TcabreconForm::~TcabreconForm() = default;

QWidget* TcabreconForm::currentOutput() const { return StringGrid1; }

void TcabreconForm::execute() {
    // A window that shows estimates keeps them when the new ones are not
    // made; a new one, never shown, has nothing to keep and goes.
    auto giveup = [this](TmyarrayP& taken) {
        mainForm->freearray(taken);
        if (!isVisible()) close();
    };
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    // Each sample is scaled by the root of its sum of squares, which values
    // beyond either end of the range leave infinite or zero.
    if (!magnitudesok(*arr, Tmagnitudes::LargeAndSmall)) return giveup(arr);
    const QString name = getOpenFileName("Open transfer function", "Text files (*.txt);;All files (*)");
    if (name.isEmpty()) return giveup(arr);
    // A transfer function is a few numbers per species and training
    // sample: the file is read by its own size, and a folder, device or
    // huge file is refused with the reason.
    QByteArray bytes;
    if (!readwhole(name, bytes)) return giveup(arr);
    TarrayD estimate;
    try {
        const formats::CabfacTransfer t =
            formats::readcabfactransfer(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                        arr->numcolumns);
        refusemissingtaxa(*arr, 1);
        estimate = cabfacreconstruct(t, arr->arr, arr->numrows, arr->rownames);
    } catch (const StelkError& e) {
        // The window stays as it was: hidden when new, else with its grid.
        showError(QString::fromStdString(e.what()));
        mainForm->freearray(arr);
        return;
    }
    // Seven significant digits: the estimates are pasted into the sheet
    // through Copy, which takes the text shown, and an environmental value
    // such as 1234.5 must not come out as 1.23E03.
    StringGrid1->setcells(2, arr->numrows, [names = arr->rownames, estimate](int col, int row) -> QString {
        if (col == 0) return QString::fromStdString(names.at(static_cast<std::size_t>(row)));
        return mainForm->myfloat(estimate[row + 1], 7, 2);
    });
    mainForm->freearray(arr);
    show();
}

}  // namespace stelk
