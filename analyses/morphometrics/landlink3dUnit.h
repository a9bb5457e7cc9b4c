// The editor of the document's landmark lines and polygons ("Edit landmark
// lines/polygons"), opened from the 2D and the 3D landmark menus: one strip
// per entry of the main window's `landmarkpolygons`, each with a box that
// appends a landmark number, a "Delete polygon" button and the list of its
// landmarks. An entry of two landmarks is a line, of more a closed polygon.
// The selected block only tells how many landmarks there are (its columns
// divided by the dimension). Closing the window, in whatever way, writes
// the strips of two or more landmarks back into the list, in their order;
// a changed list marks the document changed, so that quitting asks first.
#pragma once

#include <QFrame>
#include <QListWidget>
#include <QWidget>
#include <vector>

#include "app/selection.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace stelk {

// The landmarks of one strip: the Delete key removes the selected item;
// items are not edited in place.
class TlandmarkList : public QListWidget {
    Q_OBJECT
public:
    explicit TlandmarkList(QWidget* parent = nullptr);
    // Appends landmark n (text and tag the number).
    void addlandmark(int n);
    // The items' tags in item order.
    std::vector<int> landmarks() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class Tlandlink3DForm : public QWidget {
    Q_OBJECT
public:
    explicit Tlandlink3DForm(QWidget* owner);

    // One strip, 520 by 48.
    class Tcpanel : public QFrame {
    public:
        Tcpanel(int K, QWidget* parent);

        QLabel* addpointLabel = nullptr;
        QComboBox* addpointCombo = nullptr;  // "1" .. "K", nothing selected at first
        QPushButton* deletebutton = nullptr;
        TlandmarkList* listeditor = nullptr;
        int index = 0;  // position in the strip list, from 1
    };

    QScrollArea* ScrollBox1 = nullptr;
    QPushButton* addButton = nullptr;    // "Add line/polygon"
    QPushButton* closeButton = nullptr;  // "Update and close"
    QPushButton* helpButton = nullptr;

    TmyarrayP arr;  // the selection, fetched to count its landmarks
    int d = 3;      // the dimension
    int N = 0;      // strips
    std::vector<Tcpanel*> cpanels;

    // Entry from the 2D (dims 2) and 3D (dims 3) menu commands. On an open
    // editor the strips shown are written back first, then shown anew.
    void execute(int dims);
    Tcpanel* addpanel();
    void addpointComboChange(Tcpanel* strip);
    void deleteButtonClick(Tcpanel* strip);
    // The strips of two or more landmarks into `landmarkpolygons`.
    void writeback();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_ = nullptr;
    int K_ = 0;
    void clearpanels();
    void fitcontent();
};

}  // namespace stelk
