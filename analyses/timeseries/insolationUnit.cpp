#include "analyses/timeseries/insolationUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

QString orbitalfolder() { return QDir(QCoreApplication::applicationDirPath()).filePath("orbital"); }

namespace {

QSpinBox* wholebox(QVBoxLayout* panel, const QString& caption, int lo, int hi, int value, const char* name) {
    QSpinBox* s = addspin(panel, caption, lo, hi, value, name);
    s->setKeyboardTracking(false);
    return s;
}

QDoubleSpinBox* decimalbox(QVBoxLayout* panel, QLabel* caption, double lo, double hi, const char* name) {
    panel->addWidget(caption);
    auto* s = named(new QDoubleSpinBox, name);
    s->setRange(lo, hi);
    s->setDecimals(2);
    s->setValue(0);
    s->setKeyboardTracking(false);
    panel->addWidget(s);
    return s;
}

}  // namespace

TinsolationForm::TinsolationForm(QWidget* owner)
    : TtimeseriesForm(owner, "Insolation", "insolation.html", QSize(746, 400)) {
    setObjectName("insolationForm");
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    QGroupBox* out = addgroup(left, QString(), "outGroup");
    RadioButton1 = addradio(out, "Daily insolation/true longitude", "RadioButton1", false);
    RadioButton2 = addradio(out, "Daily insolation/mean longitude", "RadioButton2", false);
    RadioButton3 = addradio(out, "Insolation in a given month", "RadioButton3", true);
    RadioButton4 = addradio(out, "Mean annual insolation", "RadioButton4", false);
    // The solution reaches 51 Myr back, and a run needs 100 kyr before its start.
    startNumber = wholebox(left, "Start time (myr):", -50, 0, -2, "startNumber");
    endNumber = wholebox(left, "End time (myr):", -51, 0, 0, "endNumber");
    stepNumber = wholebox(left, "Step size (years):", 1, 1000000, 1000, "stepNumber");
    latNumber = decimalbox(left, new QLabel("Earth latitude (degrees):"), -90, 90, "latNumber");
    Label5 = named(new QLabel("True longitude (degrees):"), "Label5");
    longNumber = decimalbox(left, Label5, 0, 360, "longNumber");
    Label6 = named(new QLabel("Mean longitude (degrees):"), "Label6");
    meanlongNumber = decimalbox(left, Label6, 0, 360, "meanlongNumber");
    ListBox1 = named(new QListWidget, "ListBox1");
    ListBox1->addItems({"0:   21. March", "30:  21. April", "60:  21. May", "90:  21. June", "120: 21. July",
                        "150: 21. August", "180: 21. September", "210: 21. October", "240: 21. November",
                        "270: 21. December", "300: 21. January", "330: 21. February"});
    left->addWidget(ListBox1);
    GroupBox2 = addgroup(right, "Approximate dates", "GroupBox2");
    const char* months[12] = {"21. December - 20. January",  "21. January - 20. February", "21. February - 20. March",
                              "21. March - 20. April",       "21. April - 20. May",        "21. May - 20. June",
                              "21. June - 20. July",         "21. July - 20. August",      "21. August - 20. September",
                              "21. September - 20. October", "21. October - 20. November", "21. November - 20. December"};
    for (int k = 0; k < 12; ++k) {
        const QByteArray name = "RadioButton" + QByteArray::number(k + 5);
        dateRadio[k] = addradio(GroupBox2, months[k], name.constData(), k == 0);
    }
    computeButton = named(new QPushButton("Compute"), "computeButton");
    right->addWidget(computeButton);
    statusLabel = named(new QLabel, "statusLabel");
    right->addWidget(statusLabel);
    right->addStretch();
    addtab(page, "Control", nullptr);
    TMSFNCGrid1 = addvirtualgridtab("Output", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(120);

    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) outputChange();
        });
    outputChange();
    Label5->setEnabled(false);
    Label6->setEnabled(false);
    connect(computeButton, &QPushButton::clicked, this, [this] {
        if (!computing) insola();
    });

    showError("Please open the orbital parameters file (see STELK manual)");
    insolationfilename = getOpenFileName("Orbital parameters file", "Orbital solution (*.asc);;All files (*)",
                                         orbitalfolder());
}

void TinsolationForm::outputChange() {
    const bool truelong = RadioButton1->isChecked(), meanlong = RadioButton2->isChecked();
    longNumber->setEnabled(truelong);
    Label5->setEnabled(truelong);
    meanlongNumber->setEnabled(meanlong);
    Label6->setEnabled(meanlong);
    ListBox1->setEnabled(meanlong);
    GroupBox2->setEnabled(RadioButton3->isChecked());
}

void TinsolationForm::execute() {
    startNumber->setValue(-2);
    show();
}

void TinsolationForm::insola() {
    InsolationRun run;
    run.step = stepNumber->value();
    run.start = startNumber->value();
    run.end = endNumber->value();
    run.latitude = latNumber->value();
    if (RadioButton1->isChecked()) {
        run.kind = InsolationKind::DailyTrue;
        run.longitude = longNumber->value();
    } else if (RadioButton2->isChecked()) {
        run.kind = InsolationKind::DailyMean;
        run.longitude = meanlongNumber->value();
    } else if (RadioButton3->isChecked()) {
        run.kind = InsolationKind::Month;
        for (int k = 0; k < 12; ++k)
            if (dateRadio[k]->isChecked()) run.month = k + 1;
    } else {
        run.kind = InsolationKind::Annual;
    }
    // Whatever happens below, the window is usable again afterwards.
    struct Done {
        TinsolationForm& w;
        ~Done() {
            w.statusLabel->setText("Done");
            w.computing = false;
        }
    } done{*this};
    try {
        checkinsolationrun(run);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return;
    }
    // The file is read only from the name chosen when the window opened.
    if (insolationfilename.isEmpty()) return showError("No orbital parameters file was chosen");
    computing = true;
    statusLabel->setText("Reading file");
    letEventLoopRun();
    InsolationTable table;
    bool loaded = true;
    const bool ran = runbusy(
        [&](const BusyProgress& progress) {
            double pasbin = 0;
            if (!orbital_.TRANSBIN(run.start, run.end, insolationfilename, pasbin)) {
                loaded = false;
                return;
            }
            statusLabel->setText("Computing");
            progress(0);
            table = insolationrows(orbital_, run, [&](int percent) { progress(percent); });
        },
        {computeButton});
    if (!loaded) return showError("La04 orbital file not found");
    if (!ran) return;
    if (!table.romberg) showError("Too many steps");
    table_ = std::move(table);
    const int rows = static_cast<int>(table_.kyr.size());
    TMSFNCGrid1->setcells(2, rows + 1, [this, rows](int col, int row) -> QString {
        if (row == 0) return col == 0 ? "kyr" : "W/m2";
        if (row > rows) return QString();
        const std::size_t i = static_cast<std::size_t>(row - 1);
        return mainForm->myfloat(col == 0 ? table_.kyr[i] : table_.value[i], 6, 2);
    });
}

}  // namespace stelk
