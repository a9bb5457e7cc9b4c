// The orbital solution, the insolation formulas and the insolation window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>

#include "analyses/timeseries/insolationUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "numlib/nlmessage.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

const QString la2004 = QString(STELK_TEST_DATA) + "/../../resources/orbital/La2004_past.asc";

constexpr double e0 = 0.0167, pibarh0 = 1.796256991128036, eps0 = 0.4090928042223415;

double rad(double deg) { return deg * M_PI / 180; }

// The shipped file's first lines, with `bad` replacing line `at` (counted
// from 1, the header being line 1) and the file cut after `keep` lines.
QString copywith(const QTemporaryDir& dir, int at, const QByteArray& bad, int keep) {
    QFile in(la2004);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QString name = dir.filePath("orbit.asc");
    QFile out(name);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    for (int line = 1; line <= keep && !in.atEnd(); ++line) {
        const QByteArray text = in.readLine();
        out.write(line == at ? bad + "\n" : text);
    }
    return name;
}

}  // namespace

TEST(TimeseriesInsolation, DailyInsolationMatchesHourAngleIntegral) {
    // scipy.integrate.quad of S0/rho^2 max(0, sin phi sin delta + cos phi cos
    // delta cos h) over h in [-pi, pi], divided by 2 pi (SciPy 1.10), with
    // e = 0.0167, the file's present obliquity and longitude of perihelion.
    const struct { double lambda, lat, w; } cases[] = {
        {0, 0, 438.95017791955854},           {M_PI / 2, 60, 479.254031562548},
        {M_PI / 2, 80, 518.8777128577482},    {M_PI / 2, -80, 0.0},
        {3 * M_PI / 2, -75, 543.1708760033732}, {1.0, 45, 459.87099828954865},
        {4.0, -30, 478.13016901949186},        {M_PI / 2, 90, 526.8822379501678}};
    for (const auto& c : cases)
        EXPECT_NEAR(cwj(c.lambda, e0, pibarh0 + M_PI, eps0, rad(c.lat)), c.w, 1e-9) << c.lambda << " " << c.lat;
    EXPECT_NEAR(wjour(90, e0, eps0, pibarh0, rad(60)), 479.254031562548, 1e-9);
    // The mean over a month of mean longitude: quad of the daily insolation
    // at the true longitude of each mean longitude over the 30 degrees.
    const struct { int month; double lat, w; } months[] = {
        {1, 0, 415.8632809927822}, {7, 65, 465.77801938914496}, {4, -45, 258.56658761179517}, {12, 85, 0.0}};
    for (const auto& c : months) {
        bool converged = false;
        EXPECT_NEAR(wmcal(c.month, e0, eps0, pibarh0, rad(c.lat), &converged), c.w, 1e-6 * c.w + 1e-12) << c.month;
        EXPECT_TRUE(converged);
    }
    EXPECT_NEAR(wam(e0), 342.04770016755674, 1e-10);
    // Mean and true longitude are inverse to each other up to the series'
    // terms in e^4 (about 1e-7 for the present eccentricity).
    for (double l : {0.0, 1.0, 2.5, 4.0, 6.0}) {
        EXPECT_NEAR(moyvrai(vraimoy(l, e0, 3.0), e0, 3.0), l, 2e-7);
        EXPECT_NEAR(moyvrai(vraimoy(l, 0.05, 3.0), 0.05, 3.0), l, 2e-5);
    }
    EXPECT_NEAR(wjcal(0, 0.0, eps0, pibarh0, 0), wjour(0, 0.0, eps0, pibarh0, 0), 1e-9);
}

TEST(TimeseriesInsolation, BlocksAndInterpolationOfTheShippedFile) {
    Torbital o;
    double pas = 0;
    ASSERT_TRUE(o.TRANSBIN(-2, 0, la2004, pas));
    EXPECT_EQ(pas, 1000);
    EXPECT_EQ(o.numbinfile, 24);  // blocks -21..0 and the header
    EXPECT_EQ(o.ddate_itdebut, -2099);
    o.telor_firstcall();
    double T[5];
    // A whole kyr gives the record.
    o.Telor(-2000e3, T);
    EXPECT_NEAR(T[1], 0.01373706942140139, 1e-15);
    EXPECT_NEAR(T[3], 0.7760274684702041, 1e-14);
    // Between records: scipy.interpolate.BarycentricInterpolator through
    // the eight records of floor(t) - 3 .. floor(t) + 4 kyr.
    const struct { double kyr; double v[4]; } between[] = {
        {-1234.5, {0.027182392710411972, 0.4211014853478762, 0.22573158093028364, 0.9740047323521269}},
        {-1999.25, {0.013272417862610183, 0.3950034309061041, 0.9164768019091281, -0.39998649747794823}},
        {-7.75, {0.019121482843456838, 0.42238110230961035, 0.8855149559002167, -0.4644962160019265}}};
    for (const auto& c : between) {
        o.Telor(c.kyr * 1000, T);
        for (int f = 0; f < 4; ++f) EXPECT_NEAR(T[f + 1], c.v[f], 1e-12) << c.kyr << " " << f;
    }
    // At the present the file's record and the built-in one meet.
    o.Telor(0, T);
    EXPECT_NEAR(T[1], futurerecords[0][1], 1e-15);

    // A run of the default kind: 2001 rows from -2000 to 0 kyr.
    InsolationRun run;
    const InsolationTable t = insolationrows(o, run);
    ASSERT_EQ(t.kyr.size(), 2001u);
    EXPECT_NEAR(t.kyr.front(), -2000, 1e-9);
    EXPECT_EQ(t.kyr.back(), 0.0);
    EXPECT_TRUE(t.romberg);
    EXPECT_NEAR(t.value.back(), wmcal(1, futurerecords[0][1], futurerecords[0][2], futurerecords[0][3], 0), 1e-9);

    // Start = end: two data blocks, one row; -3..-1 Myr skips 900 records.
    Torbital one;
    ASSERT_TRUE(one.TRANSBIN(-2, -2, la2004, pas));
    EXPECT_EQ(one.numbinfile, 4);
    run.start = run.end = -2;
    EXPECT_EQ(insolationrows(one, run).kyr.size(), 1u);
    Torbital mid;
    ASSERT_TRUE(mid.TRANSBIN(-3, -1, la2004, pas));
    EXPECT_EQ(mid.numbinfile, 24);
    EXPECT_EQ(mid.ddate_itdebut, -3099);
}

TEST(TimeseriesInsolation, RunChecksAndBadFiles) {
    InsolationRun run;
    run.start = -51;
    EXPECT_THROW(checkinsolationrun(run), StelkError);
    run.start = -1;
    run.end = -2;
    EXPECT_THROW(checkinsolationrun(run), StelkError);
    run.start = -50;
    run.end = 0;
    run.step = 1;
    EXPECT_THROW(checkinsolationrun(run), StelkError);  // 50 000 001 rows
    run.step = 0.5;
    EXPECT_THROW(checkinsolationrun(run), StelkError);

    QTemporaryDir dir;
    Torbital o;
    double pas = 0;
    EXPECT_FALSE(o.TRANSBIN(-2, 0, dir.filePath("none.asc"), pas));
    struct Case { int at; QByteArray bad; int keep; const char* says; };
    const Case cases[] = {
        {5, "        -3.000   0.17E-01   0.41E+00   x.2E+01", 3000, "Line 5 of the orbital file is not four numbers"},
        {5, "        -4.000   0.17E-01   0.41E+00   0.2E+01", 3000, "Line 5 of the orbital file holds the time -4 kyr"},
        {0, "", 1500, "The orbital file ends at line 1500"}};
    for (const Case& c : cases) {
        try {
            o.TRANSBIN(-2, 0, copywith(dir, c.at, c.bad, c.keep), pas);
            ADD_FAILURE() << c.says;
        } catch (const StelkError& e) {
            EXPECT_TRUE(QString(e.what()).startsWith(c.says)) << e.what();
        }
        EXPECT_EQ(o.numbinfile, 0);
    }
}

using InsolationWindow = test::SheetWindowTest;

TEST_F(InsolationWindow, OpensTheShippedFolderComputesAndRecovers) {
    QTemporaryDir dir;
    const QString bad = copywith(dir, 7, "nonsense", 3000);
    answerNext(true);
    answerNext(true, bad);
    auto* w = openform<TinsolationForm>(form.get());
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_EQ(dialogs().requests[0].text, "Please open the orbital parameters file (see STELK manual)");
    EXPECT_EQ(dialogs().requests[1].kind, DialogKind::OpenFile);
    EXPECT_EQ(dialogs().requests[1].value, orbitalfolder());
    w->execute();
    EXPECT_TRUE(w->isVisible());
    dialogs().clear();
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Line 7 of the orbital file is not four numbers"});
    EXPECT_FALSE(w->computing);
    EXPECT_EQ(w->statusLabel->text(), "Done");
    EXPECT_TRUE(w->computeButton->isEnabled());

    // The same window with the shipped file computes.
    dialogs().clear();
    w->insolationfilename = la2004;
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 2002);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "kyr");
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 0), "W/m2");
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 2001), form->myfloat(0, 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 2001), form->myfloat(w->table().value.back(), 6, 2));
    // The annual mean does not depend on the latitude.
    w->RadioButton4->setChecked(true);
    w->latNumber->setValue(45);
    w->computeButton->click();
    EXPECT_NEAR(w->table().value.back(), wam(futurerecords[0][1]), 1e-9);

    // Copy on the Control tab copies nothing.
    if (QClipboard* cb = QGuiApplication::clipboard()) {
        cb->setText("before");
        w->TabControl1->setCurrentIndex(0);
        w->copyButton->click();
        EXPECT_EQ(cb->text(), "before");
    }
}

TEST_F(InsolationWindow, RefusalsLeaveItUsable) {
    answerNext(true);
    answerNext(false);  // no file chosen
    auto* w = openform<TinsolationForm>(form.get());
    EXPECT_TRUE(w->insolationfilename.isEmpty());
    dialogs().clear();
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"No orbital parameters file was chosen"});
    w->insolationfilename = la2004;
    dialogs().clear();
    w->endNumber->setValue(-51);
    w->computeButton->click();
    w->endNumber->setValue(-3);
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Oldest possible age is -50 myr",
                                              "The start time must not be later than the end time"}));
    EXPECT_EQ(w->statusLabel->text(), "Done");
    EXPECT_FALSE(w->computing);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 0);
    EXPECT_FALSE(w->meanlongNumber->isEnabled());
    w->RadioButton2->setChecked(true);
    EXPECT_TRUE(w->meanlongNumber->isEnabled());
    EXPECT_FALSE(w->GroupBox2->isEnabled());
}
