// Reconstruction from a CABFAC transfer function: a file written by the
// factor analysis reconstructs its training samples as R's regression
// fitted them; the order of the regression terms; either decimal mark;
// malformed files; the window's dialog, grid and refusals.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>

#include "analyses/calibration/cabreconUnit.h"
#include "analyses/ordination/cabfacCompute.h"
#include "app/formats/cabfacfile.h"
#include "app/openform.h"
#include "forms/valuerange.h"
#include "forms/virtualGrid.h"
#include "calibrationfixture.h"
#include "numlib/nlmessage.h"

using namespace stelk;
using namespace stelk::test;
using stelk::test::answerNext;

namespace {

// The factor-analysis tests' samples: temperature, then five species.
const double Xdata[12][6] = {{12.5, 10, 2, 0, 5, 1}, {14.0, 12, 3, 1, 4, 0}, {15.5, 9, 5, 2, 3, 1},
                             {17.0, 7, 8, 2, 2, 2},  {18.2, 5, 10, 4, 1, 2}, {19.9, 3, 12, 5, 1, 3},
                             {21.0, 2, 11, 8, 0, 4}, {22.4, 1, 9, 10, 1, 6}, {23.8, 0, 6, 12, 2, 8},
                             {25.1, 1, 4, 11, 3, 10}, {26.5, 0, 2, 9, 5, 12}, {27.7, 2, 1, 7, 6, 13}};
// R: A <- Y / sqrt(rowSums(Y^2)); s <- svd(A); L <- A %*% s$v[,1:2];
// F <- L %*% varimax(L, normalize=TRUE, eps=1e-14)$rotmat;
// fitted(lm(env ~ I(F[,1]^2) + I(F[,2]^2) + I(F[,1]*F[,2]) + F[,1] + F[,2]))
const double fittedR[12] = {13.3455534835471, 13.0605102098106, 15.8335059456034, 16.6112449871577,
                            18.2523069740199, 20.3104320632039, 21.1961980240158, 21.8121111887051,
                            24.3684939307846, 24.7375376279579, 27.1151886199727, 26.9569169452213};

// The transfer function of two varimax factors, as the factor analysis saves it.
std::string savedfile(char decimalsep) {
    TarrayDD m(13, 7);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 6; ++j) m[i + 1][j + 1] = Xdata[i][j];
    const CabfacData d = cabfacprepare(m, 12, 6, true);
    const CabfacEigen e = cabfacdecompose(d.abund, d.M, d.N, true);
    return formats::cabfactransfertext(cabfactransfer(d, e, cabfacmodel(d, e, 2, true)), decimalsep);
}

TarrayDD species(double scale = 1) {
    TarrayDD x(13, 6);
    for (int i = 0; i < 12; ++i)
        for (int j = 1; j < 6; ++j) x[i + 1][j] = scale * Xdata[i][j];
    return x;
}

std::vector<std::string> names(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("r" + std::to_string(i));
    return out;
}

}  // namespace

TEST(CabfacReconstruction, TrainingSamplesComeBackAsTheRegressionFittedThem) {
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(sep);
        const formats::CabfacTransfer t = formats::readcabfactransfer(savedfile(sep), 5);
        EXPECT_EQ(t.f, 2);
        EXPECT_EQ(t.b.count(), 6u);
        const TarrayD est = cabfacreconstruct(t, species(), 12, names(12));
        for (int i = 1; i <= 12; ++i) EXPECT_NEAR(est[i], fittedR[i - 1], 1e-9) << i;
        // Rows are scaled to unit length first: ten times the counts, the
        // same estimates.
        const TarrayD times10 = cabfacreconstruct(t, species(10), 12, names(12));
        for (int i = 1; i <= 12; ++i) EXPECT_NEAR(times10[i], est[i], 1e-12) << i;
    }
}

TEST(CabfacReconstruction, TermsInTheirOrder) {
    // Two species whose training samples are the axes themselves: the
    // varimax rotation has nothing to turn, so a sample's loadings are its
    // unit-length values, (3, 4) -> (0.6, 0.8). One power of ten per
    // coefficient shows each term in its place: intercept, L1^2, L2^2,
    // L1 L2, L1, L2 = 0.36, 0.64, 0.48, 0.6, 0.8; a seventh coefficient has
    // no term and adds nothing.
    const std::string file =
        "2\r\n2\r\n2\r\n2\r\n1\t0\t\r\n0\t1\t\r\n1\t0\t\r\n0\t1\t\r\n7\r\n5\r\n1\r\n10\r\n100\r\n1000\r\n10000\r\n"
        "99999\r\n";
    const formats::CabfacTransfer t = formats::readcabfactransfer(file, 2);
    TarrayDD x(2, 3);
    x[1][1] = 3;
    x[1][2] = 4;
    const TarrayD est = cabfacreconstruct(t, x, 1, {"s"});
    EXPECT_NEAR(est[1], 5 + 0.36 + 6.4 + 48 + 600 + 8000, 1e-9);
}

TEST(CabfacReconstruction, MalformedFilesNameTheirLine) {
    const std::string head = "2\r\n1\r\n2\r\n1\r\n";
    const std::string species = "0.5\t0.1\t\r\n0.2\t0.3\t\r\n";
    const std::string good = head + species + "1\t2\t\r\n3\r\n1\r\n2\r\n3\r\n";
    EXPECT_NO_THROW(formats::readcabfactransfer(good, 2));
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {good, "Unequal number of species in spreadsheet and transfer function"},  // read with 3 species
        {"2\r\nx\r\n", "Transfer function file, line 2: \"x\" is not a valid number of training samples"},
        {"2\r\n1\r\n1\r\n2\r\n", "Transfer function file, line 4: more varimax factors (2) than retained factors (1)"},
        {head + "0.5\t0.1\r\n0.2\t0.3\t\r\n1\t2\t\r\n3\r\n1\r\n2\r\n3\r\n",
         "Transfer function file, line 5: value 2 is not followed by a TAB"},
        {head + "0.5\t\r\n0.2\t0.3\t\r\n1\t2\t\r\n3\r\n1\r\n2\r\n3\r\n",
         "Transfer function file, line 5: expected 2 values, found 1"},
        {head + "0.5\t0.1\t\r\n0.2\tabc\t\r\n1\t2\t\r\n3\r\n1\r\n2\r\n3\r\n",
         "Transfer function file, line 6: \"abc\" is not a number"},
        {head + species + "1\t2\t\r\n2\r\n1\r\n2\r\n", "Transfer function file, line 8: 2 coefficients, 1 factors need 3"},
        {head + species + "1\t2\t\r\n3\r\n1\r\n2\r\n", "Transfer function file, line 11: unexpected end of file"},
        {head + species + "1\t2\t\r\n3\r\n1\r\n2,5\r\nz\r\n", "Transfer function file, line 11: \"z\" is not a number"},
        {head + species, "Transfer function file, line 7: unexpected end of file"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        try {
            formats::readcabfactransfer(cases[i].text, i == 0 ? 3 : 2);
            ADD_FAILURE() << "read";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), cases[i].message);
        }
    }
    // Blanks before values, LF line ends and a comma as decimal mark are read.
    const formats::CabfacTransfer t =
        formats::readcabfactransfer("2\n1\n2\n1\n 0,5\t 0.1\t\n0.2\t0.3\t\n1\t2\t\n3\n  1\n2,5\n3\n", 2);
    EXPECT_EQ(t.F[1][1], 0.5);
    EXPECT_EQ(t.b[2], 2.5);
    // A sample without abundance cannot be scaled.
    TarrayDD zero(3, 3, 0.0);
    zero[1][1] = 1;
    try {
        cabfacreconstruct(formats::readcabfactransfer(good, 2), zero, 2, {"first", "second"});
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Row second has only zero values - it cannot be scaled to unit length");
    }
}

namespace {

class CabreconWindow : public CalibrationFixture {
protected:
    void SetUp() override {
        CalibrationFixture::SetUp();
        std::vector<std::vector<double>> rows;
        for (const auto& r : Xdata) rows.push_back({r[1], r[2], r[3], r[4], r[5]});
        fill(rows);
        path = dir.filePath("transfer.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(savedfile(',')));
    }
    QPointer<TcabreconForm> run(bool accepted, const QString& file) {
        dialogs().clear();
        answerNext(accepted, file);
        QPointer<TcabreconForm> w = openform<TcabreconForm>(form.get());
        w->execute();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w;
    }
    QTemporaryDir dir;
    QString path;
};

}  // namespace

TEST_F(CabreconWindow, ShowsOneEstimatePerSample) {
    QPointer<TcabreconForm> w = run(true, path);
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::OpenFile);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->helpButton->isVisible());
    const TvirtualGrid* g = w->StringGrid1;
    ASSERT_EQ(g->rowCount(), 12);
    EXPECT_EQ(text(g, 0, 0), "r1");
    // Seven significant digits (they were three: "13.3").
    EXPECT_EQ(text(g, 1, 0), "13.34555");
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(cell(g->model(), 1, i), fittedR[i], 5e-7 * fittedR[i]);
    w->close();
}

// An estimate of a thousand or more was shown, and copied, as "8.66E03";
// a cancelled dialog or a file that cannot be opened closed a window that
// showed earlier estimates.
TEST_F(CabreconWindow, EstimatesKeepTheirDigitsAndStayThroughARunThatMakesNone) {
    // The transfer function of the test of the terms: two species, (3, 4)
    // gives 5 + 0.36 + 6.4 + 48 + 600 + 8000.
    const QString terms = dir.filePath("terms.txt");
    {
        QFile f(terms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2\r\n2\r\n2\r\n2\r\n1\t0\t\r\n0\t1\t\r\n1\t0\t\r\n0\t1\t\r\n"
                "6\r\n5\r\n1\r\n10\r\n100\r\n1000\r\n10000\r\n");
    }
    sheet().setCell(4, 3, "3");
    sheet().setCell(5, 3, "4");
    sheet().selectRange(4, 3, 5, 3);
    QPointer<TcabreconForm> w = run(true, terms);
    ASSERT_FALSE(w.isNull());
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(text(w->StringGrid1, 1, 0), "8659.76");
    QGuiApplication::clipboard()->clear();
    w->copyButtonClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "r1\t8659.76\r\n");

    for (const auto& [accepted, file] : {std::pair{false, QString()}, std::pair{true, dir.filePath("none.txt")},
                                         std::pair{true, dir.path()}}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(run(accepted, file).data(), w.data());
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(text(w->StringGrid1, 1, 0), "8659.76");
    }
    // The folder is no file to read, and the message says so.
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    EXPECT_EQ(dialogs().texts().last(), QString("Cannot open file \"%1\". It is not a regular file.").arg(folder));
    w->close();
}

TEST_F(CabreconWindow, RefusalsLeaveNoPartialGrid) {
    // A file of another species count: the message; a new window stays hidden.
    sheet().selectRange(4, 3, 7, 14);
    QPointer<TcabreconForm> w = run(true, path);
    EXPECT_EQ(dialogs().texts().last(), "Unequal number of species in spreadsheet and transfer function");
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->StringGrid1->rowCount(), 0);

    // A missing cell in the selection is refused by its row and column.
    sheet().setCell(6, 5, "");
    sheet().selectRange(4, 3, 8, 14);
    w = run(true, path);
    EXPECT_EQ(dialogs().texts().last(), "Missing value in row r3, column b");
    EXPECT_EQ(w->StringGrid1->rowCount(), 0);

    // Values whose squares leave the range of doubles: refused before a
    // file is asked for.
    for (const auto& [value, message] : {std::pair{"1e308", toolargetext}, std::pair{"1e-320", toosmalltext}}) {
        sheet().setCell(6, 5, value);
        w = run(true, path);
        EXPECT_EQ(dialogs().texts(), QStringList{message});
        EXPECT_TRUE(w.isNull());
    }
    sheet().setCell(6, 5, "");

    // A file that cannot be opened: a message, then the window closes; a
    // cancelled dialog closes it silently.
    w = run(true, dir.filePath("none.txt"));
    EXPECT_TRUE(dialogs().texts().last().startsWith("Cannot open file"));
    EXPECT_TRUE(w.isNull());
    w = run(false, QString());
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(w.isNull());
}
