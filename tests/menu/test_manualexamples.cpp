// The worked examples of the manual and the windows they describe cannot
// drift apart. For a representative set of windows, the example table of
// the page is put into a sheet as the page says, the command runs from its
// menu row, the options the page names are set, and every number the page
// states for the example must be shown by the window and written on the
// page the window's Help opens. Each number was checked against R; the call
// that gives it stands beside the case.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cctype>
#include <string>
#include <vector>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "support/commandrun.h"
#include "support/manualcheck.h"
#include "support/resulttext.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// What a user does in the window before reading the example's numbers:
// presses a button, types into a box, picks an entry of a list, or ticks
// a check or radio button.
struct Tstep {
    enum Kind { Press, Type, Pick, Tick };
    Kind kind;
    const char* control;  // object name
    const char* value = "";
};

struct Texample {
    const char* page;
    const char* command;
    std::vector<Tcolumnspec> columns;
    std::vector<std::string> rownames;
    std::vector<const char*> typed;  // answers to the questions the command asks
    std::vector<Tstep> steps;
    // Written as the window shows them and the page states them.
    std::vector<const char*> numbers;
};

Tcolumnspec numbers(const char* name, std::vector<std::string> cells) { return {"-", name, std::move(cells)}; }

// A table given row by row, as the pages print it.
std::vector<Tcolumnspec> rows(const std::vector<const char*>& names, const std::vector<std::vector<std::string>>& table,
                              const std::vector<const char*>& types = {}) {
    std::vector<Tcolumnspec> out;
    for (std::size_t j = 0; j < names.size(); ++j) {
        Tcolumnspec c{j < types.size() ? types[j] : "-", names[j], {}};
        for (const auto& r : table) c.cells.push_back(r[j]);
        out.push_back(c);
    }
    return out;
}

const std::vector<std::string> eleven = {"2.1", "3.4", "1.9", "5.6", "4.4", "3.3", "2.8", "6.1", "4.9", "3.7", "3.3"};
const std::vector<std::string> x12 = {"1.2", "2.5", "3.1", "4.8", "5.0", "6.3", "7.7", "8.1", "9.4", "10.2", "11.8", "12.5"};
const std::vector<std::string> y12 = {"3.1", "4.0", "5.2", "6.1", "7.9", "8.2", "9.8", "10.1", "12.5", "12.2", "14.9", "15.1"};
const std::vector<std::string> x10(x12.begin(), x12.begin() + 10);
const std::vector<std::string> y10(y12.begin(), y12.begin() + 10);
const std::vector<std::string> w10 = {"2.0", "1.5", "3.3", "2.9", "4.1", "5.5", "4.8", "6.2", "6.0", "7.7"};
const std::vector<std::string> v10 = {"5.1", "3.3", "4.4", "2.0", "6.1", "3.9", "5.5", "2.8", "4.0", "3.6"};
const std::vector<std::vector<std::string>> iris18 = {
    {"setosa", "5.1", "3.5", "1.4"},     {"setosa", "4.9", "3", "1.4"},       {"setosa", "4.7", "3.2", "1.3"},
    {"setosa", "4.6", "3.1", "1.5"},     {"setosa", "5", "3.6", "1.4"},       {"setosa", "5.4", "3.9", "1.7"},
    {"versicolor", "7", "3.2", "4.7"},   {"versicolor", "6.4", "3.2", "4.5"}, {"versicolor", "6.9", "3.1", "4.9"},
    {"versicolor", "5.5", "2.3", "4"},   {"versicolor", "6.5", "2.8", "4.6"}, {"versicolor", "5.7", "2.8", "4.5"},
    {"virginica", "6.3", "3.3", "6"},    {"virginica", "5.8", "2.7", "5.1"},  {"virginica", "7.1", "3", "5.9"},
    {"virginica", "6.3", "2.9", "5.6"},  {"virginica", "6.5", "3", "5.8"},    {"virginica", "7.6", "3", "6.6"}};

std::vector<std::vector<std::string>> twoway() {
    const char* cells[6][2] = {{"lo", "b1"}, {"lo", "b2"}, {"lo", "b3"}, {"hi", "b1"}, {"hi", "b2"}, {"hi", "b3"}};
    const char* values[6][4] = {{"12.1", "13.4", "11.8", "12.9"}, {"14.2", "15.1", "13.7", "14.9"}, {"16.3", "15.8", "17.2", "16.1"},
                                {"11.2", "10.9", "12.3", "11.7"}, {"15.6", "16.2", "14.8", "15.9"}, {"13.1", "12.4", "13.8", "12.6"}};
    std::vector<std::vector<std::string>> out;
    for (int c = 0; c < 6; ++c)
        for (const char* v : values[c]) out.push_back({cells[c][0], cells[c][1], v});
    return out;
}

const std::vector<Texample>& examples() {
    static const std::vector<Texample> table = {
        // mean(x); sd(x)/sqrt(11); var(x); sd(x); the adjusted skewness
        // g1*sqrt(n(n-1))/(n-2) and excess kurtosis ((n+1)g2+6)(n-1)/((n-2)(n-3));
        // exp(mean(log(x))); 1/mean(1/x); 100*sd(x)/mean(x)
        {"unisummary.html", "Summary statistics", {numbers("V", eleven)}, {}, {}, {},
         {"3.772727", "0.4074513", "1.826182", "1.351363", "0.3938995", "-0.6815426", "3.549624", "3.32934", "35.81926"}},
        // t.test(1:5); wilcox.test(1:5) (exact p); wilcox.test(1:5, exact = FALSE, correct = FALSE)
        {"onesample.html", "One-sample tests (t, Wilcoxon, single-case)", {numbers("Length", {"1", "2", "3", "4", "5"})}, {},
         {}, {{Tstep::Press, "tcomputeButton"}, {Tstep::Press, "wilcox_computeButton"}},
         {"1.0368", "4.9632", "4.2426", "0.013236", "2.0226", "0.043114", "0.0625"}},
        // summary(aov(y ~ g)); oneway.test(y ~ g); kruskal.test(y ~ g); TukeyHSD(aov(y ~ g));
        // shapiro.test(residuals(aov(y ~ g)))
        {"anova.html", "Several-sample tests (ANOVA, Kruskal-Wallis)",
         {numbers("A", {"4.2", "5.1", "3.9", "6.0", "5.5", "4.8"}), numbers("B", {"6.1", "7.3", "5.9", "6.8", "7.0"}),
          numbers("C", {"5.0", "5.1", "4.4", "6.2", "5.8", "5.3", "4.9"})},
         {}, {}, {},
         {"9.858", "0.001848", "10.07", "0.004646", "8.841", "0.01203", "0.002027", "0.9701", "0.8002"}},
        // summary(aov(y ~ tr + Error(su/tr))) for the table in long form
        {"onewayrepmeas.html", "Several-sample repeated measures tests",
         rows({"T1", "T2", "T3", "T4"}, {{"8.2", "9.1", "10.3", "9.9"}, {"7.5", "8.8", "9.0", "9.6"}, {"9.1", "9.0", "11.2", "10.4"},
                                         {"6.8", "8.0", "8.7", "9.3"}, {"8.8", "9.9", "10.1", "11.0"}, {"7.9", "7.7", "9.4", "9.8"}}),
         {}, {}, {}, {"14.9613", "28.65", "1.864E-06"}},
        // summary(aov(v ~ A * B))
        {"twowayanova.html", "Two-way ANOVA", rows({"Dose", "Site", "Length"}, twoway(), {"Group", "Group", "-"}), {}, {}, {},
         {"17.29", "0.0005904", "52.77", "2.961E-08", "25.15", "6.128E-06"}},
        // anova(lm(y ~ x * g)) for the slopes; anova(lm(y ~ x + g)) for the adjusted means
        {"ancova.html", "One-way ANCOVA",
         {numbers("L1", {"2.1", "3.4", "4.0", "5.2", "6.3"}), numbers("Site 1", {"5.0", "6.9", "7.4", "9.8", "11.1"}),
          numbers("L2", {"1.8", "2.9", "4.4", "5.0", "6.8"}), numbers("Site 2", {"6.2", "7.1", "9.9", "10.4", "13.9"}),
          numbers("L3", {"3.0", "3.9", "4.7", "5.9", "7.1", "8.0"}), numbers("Site 3", {"4.9", "6.1", "6.0", "7.9", "8.8", "10.2"})},
         {}, {}, {}, {"37.1656", "53.95", "10.2", "0.003847"}},
        // F = 9.8/4.2, 2*pf(F, 14, 11, lower.tail = FALSE); the pooled and the Welch t with pt()
        {"fandttest.html", "F and t tests from parameters", {numbers("x", {"1"})}, {}, {},
         {{Tstep::Type, "mean1Edit", "10.5"}, {Tstep::Type, "var1Edit", "4.2"}, {Tstep::Type, "N1Edit", "12"},
          {Tstep::Type, "mean2Edit", "8.9"}, {Tstep::Type, "var2Edit", "9.8"}, {Tstep::Type, "N2Edit", "15"},
          {Tstep::Press, "computeButton"}},
         {"2.3333", "0.16413", "1.5253", "0.13975", "1.5973", "0.12318"}},
        // cor(X); cor.test(X[, i], X[, j])$p.value
        {"correlation.html", "Correlation",
         rows({"A", "B", "C", "D"}, {{"2.1", "1.2", "7.3", "0.5"}, {"3.4", "2.9", "5.1", "1.7"}, {"1.9", "2.2", "6.8", "0.9"},
                                     {"5.6", "4.1", "4.2", "1.1"}, {"4.4", "3.9", "5.5", "2.3"}, {"3.3", "2.5", "6.1", "0.4"},
                                     {"2.8", "2.6", "6.0", "1.9"}, {"6.1", "5.2", "3.9", "1.2"}, {"4.9", "3.8", "4.8", "0.8"},
                                     {"3.7", "3.1", "5.0", "2.0"}}),
         {}, {}, {}, {"0.9476", "3.0949E-05", "-0.93023", "9.5253E-05", "0.14334", "0.6928"}},
        // chisq.test(m); fisher.test(m)$p.value; sqrt(X2/(N*2)); sqrt(X2/(X2+N))
        {"contigency.html", "Contingency table (chi^2 etc.)",
         rows({"Site 1", "Site 2", "Site 3"}, {{"20", "10", "5"}, {"15", "12", "9"}, {"8", "25", "14"}}),
         {"Species a", "Species b", "Species c"}, {}, {}, {"14.919", "0.0048726", "0.0041314", "0.25143", "0.33502"}},
        // mantelhaen.test(array(c(10, 5, 20, 40, 8, 6, 12, 30), c(2, 2, 2)))
        {"mantelcochran.html", "Mantel-Cochran-Haenszel test",
         rows({"Bored", "Not bored"}, {{"10", "20"}, {"5", "40"}, {"8", "12"}, {"6", "30"}}), {}, {}, {},
         {"7.8627", "0.0050465", "3.6727", "1.5455", "8.7278"}},
        // binom.test(7, 20)$conf.int; z = (0.35 - 0.5)/sqrt(0.25/20), 2*pnorm(z)
        {"proportion.html", "Single proportion test", {numbers("x", {"1"})}, {}, {},
         {{Tstep::Type, "obsEdit", "0.35"}, {Tstep::Type, "nEdit", "20"}, {Tstep::Press, "tcomputeButton"}},
         {"0.1539", "0.5922", "-1.3416", "0.17971"}},
        // survdiff(Surv(time, event) ~ group) of the survival package
        {"survival.html", "Survival analysis",
         {numbers("Treated", {"0.5", "2", "3", "3", "5", "8"}), numbers("Code", {"0", "1", "1", "0", "1", "0"}),
          numbers("Control", {"1", "3", "4", "4", "6", "7", "9", "10"}), numbers("Code", {"1", "1", "1", "1", "0", "1", "1", "0"})},
         {}, {}, {}, {"0.092558", "0.76095"}},
        // summary(lm(y ~ x)); sum(diff(e)^2)/sum(e^2) for Durbin-Watson
        {"linearmod-bi.html", "Bivariate regression", {numbers("x", x12), numbers("y", y12)}, {}, {}, {},
         {"1.0927", "0.041474", "26.346", "1.4306E-10", "1.5705", "0.32077", "0.99287", "3.4382"}},
        // summary(lm(y ~ x1 + x2))
        {"linearmod-1dep.html", "Multiple regression (1 dependent, n independent)",
         {numbers("y", y10), numbers("x1", x10), numbers("x2", v10)}, {}, {}, {},
         {"0.98844", "0.98513", "299.15", "1.6632E-07", "24.438", "4.8934E-08", "0.029388"}},
        // anova(lm(cbind(y1, y2) ~ x1 + x2), lm(cbind(y1, y2) ~ x2), test = "Wilks") and the same for x2;
        // against lm(cbind(y1, y2) ~ 1) for the whole regression; summary(lm(y2 ~ x1 + x2))
        {"linearmod-multimulti.html", "Multivariate multiple (m indep., n dep.)",
         {numbers("y1", y10), numbers("y2", w10), numbers("x1", x10), numbers("x2", v10)}, {}, {"2"}, {},
         {"284.9", "1.131E-06", "3.374", "0.1043", "26.56", "6.985E-06", "0.8886", "0.0004616"}},
        // glm(y ~ x, family = poisson): coef(), deviance(), null.deviance - deviance and pchisq();
        // standard errors from summary() with control = glm.control(epsilon = 1e-15)
        {"glm-model.html", "Generalized Linear Model",
         {numbers("x", {"1", "2", "3", "4", "5", "6", "7", "8"}), numbers("y", {"0", "1", "2", "4", "3", "6", "8", "11"})}, {}, {},
         {{Tstep::Pick, "distribCombo", "Poisson"}, {Tstep::Pick, "linkCombo", "Log"}},
         {"0.38534", "-0.62057", "0.091269", "0.59558", "2.6417", "22.025", "2.6908E-06"}},
        // lm(y ~ x + I(x^2)): coef(), sum(resid^2), r.squared, fstatistic
        {"ploynomial.html", "Polynomial",
         {numbers("x", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
          numbers("y", {"2.1", "3.9", "8.2", "15.8", "26.1", "37.2", "50.9", "65.1", "81.8", "101.2"})},
         {}, {}, {}, {"4.5013", "0.99958", "8373.2", "1.00227"}},
        // nls(y ~ a/(1 + b*exp(-c*x)), start = list(a = 10, b = 30, c = 0.7))
        {"nonlinearfit.html", "Nonlinear fit",
         {numbers("x", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
          numbers("y", {"0.6", "1.1", "2.0", "3.3", "5.0", "6.6", "7.8", "8.6", "9.1", "9.4"})},
         {}, {}, {{Tstep::Tick, "RadioButton7"}}, {"9.6268", "31.167", "0.70081"}},
        // p <- x/50: sum(x*(x-1))/(50*49); -sum(p*log(p)) + 10/100; (lfactorial(50) -
        // sum(lfactorial(x)))/50; 11/sqrt(50); 10/log(50); H/log(11); uniroot of
        // a*log(1 + 50/a) = 11; 11 + 4*3/(2*3)*49/50
        {"diversity.html", "Diversity indices", {numbers("S", {"10", "5", "3", "2", "1", "1", "1", "20", "4", "2", "1"})}, {}, {},
         {}, {"0.209", "0.791", "1.96", "1.598", "1.556", "2.556", "0.7757", "4.359", "12.96"}},
        // H, its variance (sum(p*log(p)^2) - H^2)/N + (S - 1)/(2*N^2), Welch t with Satterthwaite df, 2*pt()
        {"diversityttest.html", "Diversity t test",
         rows({"A", "B"}, {{"10", "2"}, {"5", "4"}, {"3", "0"}, {"1", "6"}, {"1", "1"}, {"0", "3"}}), {}, {}, {},
         {"0.031326", "0.023543", "-0.7863", "35.966", "0.43684"}},
        // cor.circular(x, y, test = TRUE) of the circular package
        {"circ-corr.html", "Circular correlation",
         {numbers("x", {"10", "40", "75", "120", "160", "200", "250", "290", "330", "355", "20", "95"}),
          numbers("y", {"30", "50", "100", "130", "150", "230", "240", "310", "320", "10", "60", "80"})},
         {}, {}, {}, {"32.951", "0.93607", "2.5976", "0.0093875"}},
        // prcomp(X): sdev^2, 100*sdev^2/sum(sdev^2), x[1, 1] (up to its sign)
        {"pca.html", "Principal components (PCA)",
         rows({"a", "b", "c", "d"}, {{"2.1", "5.3", "0.4", "7.7"}, {"3.4", "4.1", "1.9", "6.2"}, {"1.9", "6.8", "0.8", "8.1"},
                                     {"5.6", "2.2", "3.1", "4.4"}, {"4.4", "3.9", "2.6", "5.0"}, {"3.3", "5.0", "1.2", "6.9"},
                                     {"6.1", "1.8", "3.9", "3.1"}, {"2.8", "4.6", "1.1", "7.4"}}),
         {}, {}, {}, {"9.40971", "0.226068", "97.059", "2.3318", "2.8587"}},
        // summary(manova(X ~ g), test = "Wilks") and "Pillai" for iris[c(1:6, 51:56, 101:106), 1:3]
        {"manova.html", "MANOVA", rows({"Species", "Sepal L", "Sepal W", "Petal L"}, iris18, {"Group", "-", "-", "-"}), {}, {}, {},
         {"0.008237", "43.41", "2.495E-12", "8.475", "2.723E-05"}},
        // cor.test(x[1:9], y[2:10]) for lag -1, cor.test(x[1:8], y[3:10]) for lag -2
        {"crosscorr.html", "Cross correlation",
         {numbers("x", {"1.2", "2.3", "1.9", "3.1", "4.0", "3.2", "2.1", "1.5", "2.8", "3.9"}),
          numbers("y", {"2.0", "1.1", "2.4", "2.0", "3.3", "4.1", "3.0", "2.2", "1.4", "3.0"})},
         {}, {}, {}, {"0.9898", "3.4908E-07", "0.23371", "0.57748"}},
    };
    return table;
}

// Numbers as words: split at blanks and the punctuation that surrounds
// numbers in reports and sentences, the minus sign written as a hyphen.
QSet<QString> words(QString text) {
    text.replace(QChar(0x2212), '-');
    static const QRegularExpression separators(QStringLiteral("[\\s()\\[\\];,:=\"%]+"));
    QSet<QString> out;
    for (QString w : text.split(separators, Qt::SkipEmptyParts)) {
        while (w.endsWith('.')) w.chop(1);
        out.insert(w);
    }
    return out;
}

QWidget* control(const QList<QPointer<QWidget>>& windows, const char* name) {
    for (const QPointer<QWidget>& w : windows)
        if (w)
            if (QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(name))) return c;
    return nullptr;
}

void perform(const QList<QPointer<QWidget>>& windows, const Tstep& step) {
    QWidget* c = control(windows, step.control);
    ASSERT_NE(c, nullptr) << "no control " << step.control;
    switch (step.kind) {
        case Tstep::Press:
            ASSERT_NE(qobject_cast<QAbstractButton*>(c), nullptr) << step.control;
            qobject_cast<QAbstractButton*>(c)->click();
            break;
        case Tstep::Type: {
            auto* edit = qobject_cast<QLineEdit*>(c);
            ASSERT_NE(edit, nullptr) << step.control;
            edit->setText(QString::fromUtf8(step.value));
            break;
        }
        case Tstep::Pick: {
            auto* list = qobject_cast<QComboBox*>(c);
            ASSERT_NE(list, nullptr) << step.control;
            const int i = list->findText(QString::fromUtf8(step.value));
            ASSERT_GE(i, 0) << step.control << " has no entry " << step.value;
            list->setCurrentIndex(i);
            break;
        }
        case Tstep::Tick: {
            auto* box = qobject_cast<QAbstractButton*>(c);
            ASSERT_NE(box, nullptr) << step.control;
            if (!box->isChecked()) box->click();
            break;
        }
    }
    waitallidle();
    QCoreApplication::processEvents();
}

// The page the window's Help button opens, read from the manual that ships.
QString helppage(QWidget* window) {
    QAbstractButton* help = helpbuttonof(window);
    if (!help) return QString();
    const QByteArray folder = qgetenv("STELK_MANUAL_URL");
    qunsetenv("STELK_MANUAL_URL");
    const QList<ThelpForm*> before = window->findChildren<ThelpForm*>();
    help->click();
    if (!folder.isNull()) qputenv("STELK_MANUAL_URL", folder);
    for (ThelpForm* h : window->findChildren<ThelpForm*>())
        if (!before.contains(h)) {
            const QString page = h->page();
            h->close();
            return page;
        }
    return QString();
}

class ManualExample : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

TEST_P(ManualExample, TheWindowShowsTheNumbersItsPageStates) {
    const Texample& e = examples()[GetParam()];
    SCOPED_TRACE(e.page);
    dialogs().clear();
    TmainForm form;
    buildMainMenu(form);
    form.show();
    writecolumns(form, e.columns);
    for (std::size_t i = 0; i < e.rownames.size(); ++i)
        form.currentSheet().setCell(3, 3 + static_cast<int>(i), e.rownames[i]);
    for (const char* t : e.typed) answerNext(true, QString::fromUtf8(t));

    QList<QPointer<QWidget>> windows;
    for (QWidget* w : runcommand(e.command)) windows << w;
    ASSERT_FALSE(windows.isEmpty()) << e.command << " opened no window; messages: " << dialogs().texts().join(" | ").toStdString();
    for (const Tstep& s : e.steps) {
        perform(windows, s);
        if (HasFatalFailure()) return;
    }

    QStringList shown;
    QString page;
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        shown << shownTexts(w);
        if (page.isEmpty()) page = helppage(w);
    }
    EXPECT_EQ(page, QString::fromLatin1(e.page)) << "the window's Help opens another page";
    const QSet<QString> inwindow = words(shown.join('\n'));
    const QSet<QString> onpage = words(plainpage(shippedpage(QString::fromLatin1(e.page))));
    ASSERT_FALSE(onpage.isEmpty()) << "no page " << e.page << " in the manual";
    for (const char* n : e.numbers) {
        EXPECT_TRUE(inwindow.contains(QString::fromLatin1(n))) << e.command << " does not show " << n;
        EXPECT_TRUE(onpage.contains(QString::fromLatin1(n))) << e.page << " does not state " << n;
    }
    QStringList messages;
    for (const DialogRequest& r : dialogs().requests)
        if (r.kind == DialogKind::Error) messages << r.text;
    EXPECT_TRUE(messages.isEmpty()) << "messages: " << messages.join(" | ").toStdString();
    for (const QPointer<QWidget>& w : windows)
        if (w) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualExample, ::testing::Range<std::size_t>(0, examples().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = examples()[info.param].page;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
