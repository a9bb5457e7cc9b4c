// The output helpers: the general number format, grid and report text for
// the clipboard, and the printout rectangle and print path.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "app/mainUnit.h"
#include "app/output.h"
#include "platform/numtext.h"
#include "platform/sheetmodel.h"

using namespace stelk;

namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override { setLocaleDecimalSeparator('.'); }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
};

struct FloatCase {
    double x;
    int precision, digits;
    const char* text;  // with the period as decimal mark
};

// Expected texts: Python '{:.{p}G}'.format(x), with the exponent's "+" and
// leading zeros removed and the exponent then padded to `digits` places
// (digits above 4 count as 0).
const FloatCase kFloatCases[] = {
    {2.34, 2, 0, "2.3"},                      // '2.3'
    {0.000001, 4, 2, "1E-06"},                // '1E-06'
    {0.0001, 4, 2, "0.0001"},                 // '0.0001'
    {0.00005, 4, 2, "5E-05"},                 // '5E-05'
    {12345, 4, 0, "1.234E4"},                 // '1.234E+04' (exact tie, to even)
    {1234, 4, 0, "1234"},                     // '1234'
    {123456789, 17, 0, "123456789"},          // '123456789'
    {-0.5, 3, 0, "-0.5"},                     // '-0.5'
    {1e20, 6, 3, "1E020"},                    // '1E+20'
    {1e20, 6, 5, "1E20"},                     // digits 5 counts as 0
    {1.5e-7, 15, 2, "1.5E-07"},               // '1.5E-07'
    {1.5e-7, 15, 4, "1.5E-0007"},             // '1.5E-07'
    {2147483647.0, 4, 0, "2.147E9"},          // '2.147E+09'
    {2147483647.0, 10, 0, "2147483647"},      // '2147483647'
    {3.14159, 1, 0, "3.1"},                   // precision held at 2: '3.1'
    {0.1, 30, 0, "0.10000000000000001"},      // precision held at 17
    {99999, 4, 0, "1E5"},                     // '1E+05'
    {9999.5, 4, 0, "1E4"},                    // '1E+04'
    {0.00099996, 4, 2, "0.001"},              // '0.001'
    {123.456, 5, 0, "123.46"},                // '123.46'
    {-1234567.0, 3, 1, "-1.23E6"},            // '-1.23E+06'
    {0.00012345, 3, 0, "0.000123"},           // '0.000123'
    {0.0, 5, 2, "0"},
    {-0.0, 5, 2, "0"},
    {std::numeric_limits<double>::quiet_NaN(), 4, 2, "NAN"},
    {std::numeric_limits<double>::infinity(), 4, 2, "INF"},
    {-std::numeric_limits<double>::infinity(), 4, 2, "-INF"},
};

TEST_F(OutputTest, MyfloatGeneralFormatTable) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(myfloat(c.x, c.precision, c.digits, 0), c.text);
        EXPECT_EQ(myfloat(c.x, c.precision, c.digits, 1), c.text);
        QString comma = QString(c.text).replace('.', ',');
        EXPECT_EQ(myfloat(c.x, c.precision, c.digits, 2), comma);
    }
}

TEST_F(OutputTest, MyfloatDecimalMarkFollowsLocaleThenSetting) {
    setLocaleDecimalSeparator(',');
    EXPECT_EQ(myfloat(2.34, 2, 0, 0), "2,3");
    EXPECT_EQ(myfloat(2.34, 2, 0, 1), "2.3");
    EXPECT_EQ(myfloat(2.34, 2, 0, 2), "2,3");
    EXPECT_EQ(myfloat(1.5e-7, 15, 2, 0), "1,5E-07");
    EXPECT_EQ(myfloat(1234, 4, 0, 0), "1234");

    setLocaleDecimalSeparator('.');
    TmainForm form;
    form.decimalsep = 2;
    EXPECT_EQ(form.myfloat(2.34, 2, 0), "2,3");
    form.decimalsep = 0;
    EXPECT_EQ(form.myfloat(2.34, 2, 0), "2.3");
}

TEST_F(OutputTest, GridToTextTabsAndLineBreaks) {
    QStandardItemModel m(2, 3);
    const char* t[2][3] = {{"", "A", "B"}, {"1", "2.5", "x y"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) m.setItem(r, c, new QStandardItem(t[r][c]));
    EXPECT_EQ(gridtotext(&m), "\tA\tB\r\n1\t2.5\tx y\r\n");

    QStandardItemModel empty;
    EXPECT_EQ(gridtotext(&empty), "");

    TSheet s;
    s.setSize(2, 2);
    s.setCell(1, 0, "h");
    s.setCell(0, 1, "r");
    s.setCell(1, 1, "7");
    EXPECT_EQ(gridtotext(s), "\th\r\nr\t7\r\n");
    EXPECT_EQ(gridtotext(TSheet()), "");
}

TEST_F(OutputTest, HtmlToTextTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"<b>N</b><ind x=\"20\">12<br>", "N\t12\r\n"},
        {"a &LT; b", "a < b"},
        {"&lt;&Lt;&gt;&amp;", "<<&gt;&amp;"},
        {"line<BR>", "line"},             // only "<br>" exactly breaks the line
        {"<br/>x", "x"},
        {"<indent>y", "\ty"},
        {"<>x>y", "y"},                    // the character after "<" never closes the tag
        {"a<b", "a"},                      // an unterminated tag is dropped
        {"a<", "a"},
        {"&<b>lt;", "<"},                  // the entity is translated after the tags are gone
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(htmltotext(QString::fromUtf8(in)), QString::fromUtf8(out));
    }
}

TEST_F(OutputTest, PrintRectangleIsSixtyPercentWideAndUnboundedInHeight) {
    // Page 1000 x 2000, picture 100 x 300: 60 % of the width would make it
    // 1800 high, past the page; it is shrunk to 60 % of the height (1200
    // high, 400 wide), still starting at (200, 400).
    const QRectF r = printPictureRect(QSizeF(1000, 2000), QSizeF(100, 300));
    EXPECT_DOUBLE_EQ(r.left(), 200);
    EXPECT_DOUBLE_EQ(r.top(), 400);
    EXPECT_DOUBLE_EQ(r.width(), 400);
    EXPECT_DOUBLE_EQ(r.bottom(), 1600);
    const QRectF wide = printPictureRect(QSizeF(9000, 12000), QSizeF(400, 100));
    EXPECT_DOUBLE_EQ(wide.width(), 5400);
    EXPECT_DOUBLE_EQ(wide.height(), 1350);
}

TEST_F(OutputTest, PrintformPrintsOnePageOrNothingWhenCancelled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("out.pdf");
    TmainForm form;
    QLabel content("Result");
    content.resize(200, 500);

    int asked = 0;
    PrintDialogHook old = setPrintDialogHook([&](QPrinter& p) {
        ++asked;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return false;
    });
    form.printform(&content);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(file));

    setPrintDialogHook([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    });
    form.printform(&content);
    setPrintDialogHook(std::move(old));
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

}  // namespace
