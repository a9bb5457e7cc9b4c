// The landmark lines and polygons editor: its strips, what closing writes
// back into the document (and when that marks the document changed), and a
// data file whose polygon names a landmark beyond those selected, shown by
// the editor as stored and drawn by the 3D view at the last landmark.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "analyses/morphometrics/landPCA3dUnit.h"
#include "analyses/morphometrics/landlink3dUnit.h"
#include "app/openform.h"
#include "morph3dfixture.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class LandmarkLinks : public stelk::test::Landmark3dWindowTest {
protected:
    // Ten columns of two rows selected.
    void selectten() {
        for (int j = 0; j < 10; ++j) fill(4 + j, {1.0 + j, 2.0 * j});
        form->currentSheet().selectRange(4, 3, 13, 4);
    }
    Tlandlink3DForm* open(int dims) {
        auto* w = openform<Tlandlink3DForm>(form.get());
        w->execute(dims);
        return w;
    }
    static QStringList items(const Tlandlink3DForm::Tcpanel* p) {
        QStringList t;
        for (int i = 0; i < p->listeditor->count(); ++i) t << p->listeditor->item(i)->text();
        return t;
    }
    void closeeditor(Tlandlink3DForm* w) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

TEST_F(LandmarkLinks, StripsShowTheStoredEntriesAndCloseWritesThemBack) {
    selectten();
    form->landmarkpolygons = {{1, 2}, {3}, {2, 3, 30}};
    auto* w = open(2);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Edit landmark lines/polygons");
    ASSERT_EQ(w->cpanels.size(), 3u);
    // Ten columns make five 2D landmarks; numbers above that stay as stored.
    EXPECT_EQ(w->cpanels[0]->addpointCombo->count(), 5);
    EXPECT_EQ(w->cpanels[0]->addpointCombo->itemText(4), "5");
    EXPECT_EQ(items(w->cpanels[2]), (QStringList{"2", "3", "30"}));
    EXPECT_EQ(w->cpanels[2]->index, 3);
    EXPECT_EQ(w->cpanels[2]->y(), 104);
    form->dirtyflag = false;
    // Closing without a change drops the entry of one landmark, a change.
    closeeditor(w);
    EXPECT_EQ(form->landmarkpolygons, (std::vector<std::vector<int>>{{1, 2}, {2, 3, 30}}));
    EXPECT_TRUE(form->dirtyflag);
    // Closing again without a change leaves the document as it was.
    form->dirtyflag = false;
    closeeditor(open(3));
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(form->landmarkpolygons.size(), 2u);
}

TEST_F(LandmarkLinks, AddingDeletingAndRemovingLandmarks) {
    selectten();
    form->landmarkpolygons = {{1, 2}, {2, 3}, {1, 3}};
    auto* w = open(3);
    // Ten columns make three 3D landmarks.
    EXPECT_EQ(w->cpanels[0]->addpointCombo->count(), 3);
    // Deleting the second of three strips moves the third into its place.
    w->cpanels[1]->deletebutton->click();
    ASSERT_EQ(w->cpanels.size(), 2u);
    EXPECT_EQ(w->N, 2);
    EXPECT_EQ(w->cpanels[1]->index, 2);
    EXPECT_EQ(w->cpanels[1]->y(), 54);
    EXPECT_EQ(items(w->cpanels[1]), (QStringList{"1", "3"}));

    // A new strip; a landmark is added when the box's choice changes, not
    // when the same number is chosen again.
    w->addButton->click();
    ASSERT_EQ(w->cpanels.size(), 3u);
    auto* p = w->cpanels[2];
    EXPECT_EQ(p->y(), 104);
    EXPECT_EQ(p->addpointCombo->currentIndex(), -1);
    p->addpointCombo->setCurrentIndex(2);
    p->addpointCombo->setCurrentIndex(2);
    p->addpointCombo->setCurrentIndex(0);
    p->addpointCombo->setCurrentIndex(1);
    EXPECT_EQ(items(p), (QStringList{"3", "1", "2"}));
    // The Delete key removes the chosen landmark; items are not edited in place.
    EXPECT_FALSE(p->listeditor->item(0)->flags() & Qt::ItemIsEditable);
    p->listeditor->setCurrentRow(1);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(p->listeditor, &del);
    EXPECT_EQ(items(p), (QStringList{"3", "2"}));
    // An empty strip disappears when the window closes.
    w->addButton->click();
    w->closeButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->landmarkpolygons, (std::vector<std::vector<int>>{{1, 2}, {1, 3}, {3, 2}}));
}

TEST_F(LandmarkLinks, ASecondCommandWritesBackThenShowsTheEntriesAgain) {
    selectten();
    form->landmarkpolygons = {};
    auto* w = open(2);
    w->addButton->click();
    w->cpanels[0]->addpointCombo->setCurrentIndex(3);
    w->cpanels[0]->addpointCombo->setCurrentIndex(4);
    EXPECT_EQ(openform<Tlandlink3DForm>(form.get()), w);
    w->execute(2);
    EXPECT_EQ(form->landmarkpolygons, (std::vector<std::vector<int>>{{4, 5}}));
    ASSERT_EQ(w->cpanels.size(), 1u);
    EXPECT_EQ(w->N, 1);
    EXPECT_EQ(w->cpanels[0]->y(), 4);
    EXPECT_EQ(items(w->cpanels[0]), (QStringList{"4", "5"}));
    closeeditor(w);
    // Without a selection the editor does not open.
    form->currentSheet().selectRange(20, 20, 20, 20);
    dialogs().clear();
    auto* x = openform<Tlandlink3DForm>(form.get());
    x->execute(3);
    EXPECT_FALSE(x->isVisible());
    EXPECT_FALSE(dialogs().requests.empty());
    closeeditor(x);
}

TEST_F(LandmarkLinks, AFileLinkingLandmark30AmongTwelve) {
    // Twelve specimens of twelve 3D landmarks, and a line to landmark 30.
    QTemporaryDir dir;
    const QString path = dir.filePath("links.dat");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = ":\t\t";
    for (int j = 1; j <= 36; ++j) text += "\t-";
    text += "\t\r\n\t\t";
    for (int j = 1; j <= 36; ++j) text += "\t" + QByteArray::fromStdString(stelk::test::coordname(j));
    text += "\t\r\n";
    for (int i = 1; i <= 12; ++i) {
        text += "Black\tDot\tr" + QByteArray::number(i);
        for (int j = 1; j <= 36; ++j) {
            const double v = j <= 24 ? stelk::test::kLandmarks3d[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]
                                     : 5 + j + 0.1 * ((i * j) % 7);
            text += "\t" + QByteArray::number(v, 'g', 10);
        }
        text += "\t\r\n";
    }
    text += "<polygon 1 30 >\r\n";
    f.write(text);
    f.close();
    ASSERT_TRUE(form->openfile(path)) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(form->landmarkpolygons, (std::vector<std::vector<int>>{{1, 30}}));
    form->currentSheet().selectRange(4, 3, 39, 14);

    // The 3D view draws the line to the last landmark there is.
    auto* pca = openform<TlandPCA3dForm>(form.get());
    pca->execute();
    waitIdle(pca);
    ASSERT_TRUE(pca->isVisible()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(pca->view3d->scene.k, 12);
    EXPECT_EQ(pca->view3d->Viewport3D1->bytag(landmarklinktag(1, 12)).size(), 1u);
    pca->close();

    // The editor shows and stores the number as it came.
    auto* w = open(3);
    EXPECT_EQ(w->cpanels[0]->addpointCombo->count(), 12);
    EXPECT_EQ(items(w->cpanels[0]), (QStringList{"1", "30"}));
    closeeditor(w);
    EXPECT_EQ(form->landmarkpolygons, (std::vector<std::vector<int>>{{1, 30}}));
}
