// Window dispatch: openform's lookup, the busy-window rule, the help and
// about windows, Exit, and running commands by name.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "app/aboutUnit.h"
#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/analysisForm.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class TfakeForm : public QWidget {
public:
    explicit TfakeForm(QWidget* owner) : QWidget(owner) { setAttribute(Qt::WA_DeleteOnClose); }
    void execute() {
        ++executed;
        show();
    }
    int executed = 0;
};

class TfakeDerivedForm : public TfakeForm {
public:
    using TfakeForm::TfakeForm;
};

// A window that computes in the background and says so.
class TbusyForm : public QWidget {
public:
    explicit TbusyForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
    void execute(int dim) {
        ++executed;
        lastArg = dim;
        show();
    }
    bool processing = false;
    int executed = 0;
    int lastArg = 0;
};

// An analysis window with nothing of its own.
class TplainAnalysisForm : public TanalysisForm {
public:
    explicit TplainAnalysisForm(QWidget* owner) : TanalysisForm(owner, "Plain", "plain.html", QSize(300, 200)) {}
    void execute() { show(); }
};

template <class K>
int countWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<K*>(w)) ++n;
    return n;
}

// What the event loop does after a window closed itself.
void processDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

const TmenuRow& row(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (QString::fromUtf8(r.caption) == caption) return r;
    throw std::runtime_error(caption);
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        buildMainMenu(*form);
        form->show();
    }
    void TearDown() override {
        form.reset();
        processDeferredDeletes();
        qunsetenv("STELK_MANUAL_URL");
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(DispatchTest, OpenformReusesTheOpenWindowAndCreatesANewOneAfterClose) {
    TfakeForm* a = openform<TfakeForm>(form.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), form.get());
    EXPECT_TRUE(a->isWindow());
    EXPECT_EQ(openform<TfakeForm>(form.get()), a);

    openAndExecute<TfakeForm>(form.get());
    openAndExecute<TfakeForm>(form.get());
    EXPECT_EQ(a->executed, 2);
    EXPECT_EQ(countWindows<TfakeForm>(), 1);

    QPointer<TfakeForm> closed = a;
    a->close();
    processDeferredDeletes();
    ASSERT_TRUE(closed.isNull());

    TfakeForm* b = openAndExecute<TfakeForm>(form.get());
    EXPECT_EQ(b->executed, 1);
    EXPECT_EQ(countWindows<TfakeForm>(), 1);
}

// A closed analysis window is destroyed when the events next run; a
// command given before then (from a computation's loop that lets the events
// in) must not compute in it, or it is destroyed under the computation.
TEST_F(DispatchTest, AClosedAnalysisWindowIsNotReusedBeforeItIsDestroyed) {
    TplainAnalysisForm* a = openAndExecute<TplainAnalysisForm>(form.get());
    QPointer<TplainAnalysisForm> closed = a;
    a->close();
    ASSERT_FALSE(closed.isNull());
    TplainAnalysisForm* b = openAndExecute<TplainAnalysisForm>(form.get());
    EXPECT_NE(b, a);
    processDeferredDeletes();
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(openform<TplainAnalysisForm>(form.get()), b);
}

TEST_F(DispatchTest, OpenformFindsTheLastWindowOfTheClassOrADerivedOne) {
    auto* older = new TfakeForm(form.get());
    older->setWindowFlag(Qt::Window);
    TfakeDerivedForm* derived = openform<TfakeDerivedForm>(form.get());
    EXPECT_EQ(openform<TfakeForm>(form.get()), derived);
    EXPECT_EQ(countWindows<TfakeForm>(), 2);
    // The derived lookup never takes a window of the base class.
    derived->close();
    processDeferredDeletes();
    EXPECT_EQ(findform<TfakeDerivedForm>(), nullptr);
    EXPECT_EQ(openform<TfakeForm>(form.get()), older);
}

TEST_F(DispatchTest, ACommandForABusyWindowOnlyBringsItToTheFront) {
    TbusyForm* w = openAndExecute<TbusyForm>(form.get(), 3);
    EXPECT_EQ(w->executed, 1);
    EXPECT_EQ(w->lastArg, 3);
    w->processing = true;
    EXPECT_EQ(openAndExecute<TbusyForm>(form.get(), 2), w);
    EXPECT_EQ(w->executed, 1);
    EXPECT_EQ(w->lastArg, 3);
    w->processing = false;
    openAndExecute<TbusyForm>(form.get(), 2);
    EXPECT_EQ(w->executed, 2);
    EXPECT_EQ(w->lastArg, 2);
}

TEST_F(DispatchTest, ManualOpensANewHelpWindowEachTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile page(dir.filePath("stelk5manual.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Stelk manual</h1><p>Contents</p></body></html>");
    }
    qputenv("STELK_MANUAL_URL", dir.path().toUtf8());

    row("Manual").run();
    row("Manual").run();
    ASSERT_EQ(countWindows<ThelpForm>(), 2);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* help = dynamic_cast<ThelpForm*>(w);
        if (!help) continue;
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->windowTitle(), "Help");
        EXPECT_EQ(help->parent(), form.get());
        EXPECT_TRUE(help->WebBrowser1->toPlainText().contains("Stelk manual"));
        EXPECT_EQ(help->WebBrowser1->source(), QUrl::fromLocalFile(dir.filePath("stelk5manual.html")));
    }
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(DispatchTest, ManualOpensTheContentsPageThatShipsWithTheProgram) {
    qunsetenv("STELK_MANUAL_URL");
    row("Manual").run();
    ThelpForm* help = findform<ThelpForm>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->WebBrowser1->source(), QUrl("qrc:/manual/stelk5manual.html"));
    EXPECT_TRUE(help->WebBrowser1->toPlainText().contains("The menus, command by command"));
    EXPECT_FALSE(help->WebBrowser1->toPlainText().contains("not found"));
    help->close();
}

TEST_F(DispatchTest, AMissingManualPageSaysWhichPageWithoutADialogOrAFolder) {
    QTemporaryDir dir;
    qputenv("STELK_MANUAL_URL", dir.path().toUtf8());
    auto* help = new ThelpForm(form.get());
    help->execute("pca.html#loadings");
    const QString text = help->WebBrowser1->toPlainText();
    EXPECT_TRUE(text.contains("pca.html#loadings")) << text.toStdString();
    EXPECT_TRUE(text.contains("STELK_MANUAL_URL")) << text.toStdString();
    // The machine's folders are the user's business, not the page's.
    EXPECT_FALSE(text.contains(QDir::toNativeSeparators(dir.path()))) << text.toStdString();
    EXPECT_TRUE(dialogs().requests.empty());

    // Closing a help window destroys it.
    QPointer<ThelpForm> p = help;
    help->close();
    processDeferredDeletes();
    EXPECT_TRUE(p.isNull());
}

TEST(HelpAddress, ComesFromTheManualBuiltInOrTheEnvironment) {
    qunsetenv("STELK_MANUAL_URL");
    EXPECT_EQ(ThelpForm::manualPageUrl("stelk5manual.html"), QUrl("qrc:/manual/stelk5manual.html"));
    EXPECT_EQ(ThelpForm::manualPageUrl("pca.html#biplot"), QUrl("qrc:/manual/pca.html#biplot"));

    qputenv("STELK_MANUAL_URL", "https://example.org/stelk/manual");
    EXPECT_EQ(ThelpForm::manualPageUrl("twosample.html").toString(), "https://example.org/stelk/manual/twosample.html");
    qputenv("STELK_MANUAL_URL", "https://example.org/stelk/manual/");
    EXPECT_EQ(ThelpForm::manualPageUrl("twosample.html").toString(), "https://example.org/stelk/manual/twosample.html");

    qputenv("STELK_MANUAL_URL", "/opt/stelk/doc");
    const QUrl anchored = ThelpForm::manualPageUrl("pca.html#biplot");
    EXPECT_EQ(anchored.toLocalFile(), "/opt/stelk/doc/pca.html");
    EXPECT_EQ(anchored.fragment(), "biplot");
    qputenv("STELK_MANUAL_URL", "file:///opt/stelk/doc");
    EXPECT_EQ(ThelpForm::manualPageUrl("pca.html").toLocalFile(), "/opt/stelk/doc/pca.html");
    qunsetenv("STELK_MANUAL_URL");
}

TEST_F(DispatchTest, AboutReusesItsOpenWindowAndFadesTheIconIn) {
    row("About Stelk").run();
    ASSERT_EQ(countWindows<TaboutForm>(), 1);
    TaboutForm* about = findform<TaboutForm>();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(433, 304));
    EXPECT_TRUE(about->HTMLText->text().contains("Stelk"));
    EXPECT_TRUE(about->HTMLText->text().contains("font-size:18pt; font-weight:bold"));
    EXPECT_EQ(about->Circle1->size(), QSize(97, 97));
    EXPECT_EQ(about->Image1->pixmap().size(), QSize(64, 64));
    EXPECT_EQ(about->FloatAnimation1->state(), QAbstractAnimation::Running);
    EXPECT_EQ(about->FloatAnimation1->duration(), 10000);
    EXPECT_EQ(about->FloatAnimation1->startValue().toDouble(), 0.0);
    EXPECT_EQ(about->FloatAnimation1->endValue().toDouble(), 1.0);

    about->HTMLText->clear();
    row("About Stelk").run();
    EXPECT_EQ(countWindows<TaboutForm>(), 1);
    EXPECT_EQ(findform<TaboutForm>(), about);
    EXPECT_FALSE(about->HTMLText->text().isEmpty());

    QPointer<TaboutForm> p = about;
    about->closeButton->click();
    processDeferredDeletes();
    EXPECT_TRUE(p.isNull());
}

TEST_F(DispatchTest, ExitAsksAboutUnsavedChangesAndNoKeepsEverythingOpen) {
    row("About Stelk").run();
    form->dirtyflag = true;
    stelk::test::answerNext(false);
    row("Exit").run();
    ASSERT_EQ(dialogs().texts(), QStringList{"There are unsaved changes. Do you really want to quit?"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(findform<TaboutForm>()->isVisible());

    dialogs().clear();
    stelk::test::answerNext(true);
    EXPECT_TRUE(runMenuCommand("exit"));
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DispatchTest, ExitWithoutChangesClosesWithoutAQuestion) {
    row("Exit").run();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DispatchTest, CommandsRunByNameOnlyWhenTheNameMatches) {
    // Full captions and entries without a name do nothing.
    EXPECT_FALSE(runMenuCommand("About Stelk"));
    EXPECT_FALSE(runMenuCommand("Manual"));
    EXPECT_FALSE(runMenuCommand("Exit now"));
    EXPECT_FALSE(runMenuCommand("Principal components (PCA)"));
    EXPECT_EQ(countWindows<ThelpForm>() + countWindows<TaboutForm>(), 0);
    EXPECT_TRUE(form->isVisible());

    // Named commands run in any letter case.
    EXPECT_TRUE(runMenuCommand("eXiT"));
    EXPECT_FALSE(form->isVisible());
}
