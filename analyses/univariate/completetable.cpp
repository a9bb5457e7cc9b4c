#include "analyses/univariate/completetable.h"

#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TmyarrayP takecompletetable() {
    TmyarrayP data;
    if (!mainForm->getarray(data, false)) return nullptr;
    if (!magnitudesok(*data)) return nullptr;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(data);
        return nullptr;
    };
    if (data->numcolumns < 2 || data->numrows < 2) return refuse("At least 2 rows and 2 columns required");
    for (int i = 1; i <= data->numrows; ++i)
        for (int j = 1; j <= data->numcolumns; ++j)
            if (ismissing(data->arr[i][j])) return refuse("Missing values not supported");
    return data;
}

TreportView* addcomputingreport(QVBoxLayout* content) {
    auto* view = new TreportView;
    view->setObjectName("anova_HTMLText");
    view->setReport("Computing ...");
    content->addWidget(view);
    return view;
}

}  // namespace stelk
