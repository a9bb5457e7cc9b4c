#include <gtest/gtest.h>
#include <QCheckBox>
#include <QPixmap>
#include <QCoreApplication>
#include "app/mainUnit.h"
#include "platform/datagrid.h"
using namespace stelk;
TEST(TmpShot, Shot) {
    TmainForm form; form.resize(900,500); form.show();
    TSheet& s = form.currentSheet();
    const char* syms[] = {"Dot","Plus","Square","Fill square","X","O","Diamond","Star","Triangle","Dash","Bar","Oval","Fill triang","Inv. triang","Fill inv. tri","Fill diamond","Label text"};
    for (int i=0;i<17;++i){ s.setCell(2,3+i,syms[i]); s.setCell(1,3+i, i%2?"Red":"Blue"); s.setCell(4,3+i,std::to_string(i*0.37)); s.setCell(5,3+i, i%3?"0":"1");}
    s.setCell(5,1,"Group"); TmainForm::settypepicture(s,5,"Group");
    s.setCell(6,1,"Binary"); TmainForm::settypepicture(s,6,"Binary");
    for (int i=0;i<17;++i) s.setCell(6,3+i, i%2?"0":"1");
    form.decimalsindex = 2;
    form.squareCheck->setChecked(true);
    form.bandCheck->setChecked(true);
    form.mainGrid->selectColumns({7});
    QCoreApplication::processEvents();
    form.grab().save("/tmp/sheet1.png");
    form.rowAttribCheck->setChecked(true);
    form.colAttribCheck->setChecked(true);
    form.mainGrid->sheet().selectRange(5,5,6,7);
    QCoreApplication::processEvents();
    form.grab().save("/tmp/sheet2.png");
}
