// Bookstein fitting (Transform > Landmarks): every two-dimensional landmark
// row of the current sheet replaced by its shape coordinates on the baseline
// from landmark 1 to landmark 2, as one step that can be undone. It runs as a
// command of the main window, without a window of its own.
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "tools/filledselection.h"
#include "tools/landmarkCompute.h"
#include "tools/writeback.h"

namespace stelk {

void TmainForm::MenuItemBooksteinClick() {
    // Reading, fitting and writing a large sheet show one progress window
    // with Stop.
    const TWorkProgress progress(this, QStringLiteral("Bookstein fitting"));
    TmyarrayP arr;
    {
        const TProgressPart reading(0, 0.3);
        if (!getarray(arr, false)) return;
    }
    refusable([&] {
        reportprogress(0.3);
        if (arr->numcolumns < 6) throw StelkError("At least six columns (three landmarks) must be selected");
        if (const QString refusal = fillwithmeans(*arr); !refusal.isEmpty()) throw StelkError(refusal.toStdString());
        TarrayDD out = booksteincoordinates(arr->arr, arr->numrows, arr->numcolumns, arr->rownames);
        reportprogress(0.4);
        TSheetChange change(currentsheetno());
        change.setblock(*arr, std::move(out), 2 * (arr->numcolumns / 2), 15, 0);
        reportprogress(0.5);
        applychange(*this, change, true);
    });
    freearray(arr);
}

}  // namespace stelk
