#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "app/mainUnit.h"
#include "app/settingsUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        stelk::test::dialogs().clear();
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    QString shown(TDataGrid* g, int col, int row) {
        return g->sheetModel()->data(g->sheetModel()->cellIndex(col, row), Qt::DisplayRole).toString();
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(SettingsTest, OpensWithTheFieldsOfTheMomentClampedToTheOfferedValues) {
    struct Case {
        int decimalsindex, decimalsep;
        const char* item;
        const char* option;
    } cases[] = {
        {-1, 0, "-", "localeRadio"}, {3, 1, "3", "periodRadio"}, {0, 2, "0", "commaRadio"},
        {9, 7, "4", "commaRadio"},   {-5, -1, "-", "commaRadio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.decimalsindex) + " " + std::to_string(c.decimalsep));
        form->decimalsindex = c.decimalsindex;
        form->decimalsep = c.decimalsep;
        TsettingsForm w(form.get());
        EXPECT_EQ(w.windowTitle(), "Settings");
        EXPECT_EQ(w.decimalCombo->currentText(), c.item);
        EXPECT_TRUE(w.findChild<QRadioButton*>(c.option)->isChecked());
        // Opening changes nothing.
        EXPECT_EQ(form->decimalsindex, c.decimalsindex);
        EXPECT_EQ(form->decimalsep, c.decimalsep);
    }
}

TEST_F(SettingsTest, ChangesTakeEffectAtOnceOnBothSheets) {
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) g->sheet().setCell(5, 4, "3.14159");
    TsettingsForm w(form.get());
    w.decimalCombo->setCurrentIndex(3);  // "2"
    EXPECT_EQ(form->decimalsindex, 2);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        EXPECT_EQ(shown(g, 5, 4), "3.14");
        EXPECT_EQ(g->sheet().cell(5, 4), "3.14159");
    }
    w.decimalCombo->setCurrentIndex(0);
    EXPECT_EQ(form->decimalsindex, -1);
    EXPECT_EQ(shown(form->mainGrid2, 5, 4), "3.14159");

    w.commaRadio->setChecked(true);
    EXPECT_EQ(form->decimalsep, 2);
    EXPECT_EQ(form->myfloat(3.5, 15, 4), "3,5");
    w.periodRadio->setChecked(true);
    EXPECT_EQ(form->decimalsep, 1);
    w.localeRadio->setChecked(true);
    EXPECT_EQ(form->decimalsep, 0);
    // Neither is a change of the document.
    EXPECT_FALSE(form->dirtyflag);
}

TEST_F(SettingsTest, CloseDestroysTheWindow) {
    QPointer<TsettingsForm> w = new TsettingsForm(form.get());
    w->execute();
    EXPECT_TRUE(w->isVisible());
    w->closeButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}
