// The graphics basket ("Graphic basket"): copies of graphs put there from
// any graph's preferences window ("Put in basket"), listed as thumbnails,
// shown one by one or merged (basketmergeUnit.h), saved to and loaded from
// a basket file (basketfile.h). One window is made at start-up and only
// hidden when closed; it installs the hook that enables "Put in basket".
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "graph/basketfile.h"

class QFontMetrics;
class QListWidget;
class QPushButton;

namespace stelk {

class TbasketmergeForm;

class TbasketForm : public QWidget {
    Q_OBJECT
public:
    explicit TbasketForm(QWidget* owner);
    ~TbasketForm() override;

    // The basket's graphs, in the order of adding; the basket owns them.
    std::vector<grcontextU> basket;

    QListWidget* TMSFNCBitmapSelector1 = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* mergeButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* closeButton = nullptr;

    // Appends a copy of the graph (copygraph) and its thumbnail item; later
    // changes to gr do not reach the basket.
    void add(const grcontext& gr);
    void showButtonClick();
    void deleteButtonClick();
    void mergeButtonClick();
    void saveButtonClick();
    void loadButtonClick();
    void closeButtonClick();

    // The selected item (-1: none).
    int selected() const;

    // The merge window that shows basket graphs, made when there is none.
    TbasketmergeForm* mergewindow();

private:
    QPointer<TbasketmergeForm> merge_;
};

// The window made at start-up, or null.
extern TbasketForm* basketForm;

// Where a thumbnail of `size` is drawn in an item's box: centred, keeping
// its proportions, shrunk to fit but never enlarged.
QRect thumbnailrect(QSize size, QRect box);
// The caption under a thumbnail `width` pixels wide: the graph's name, or
// its start with an ellipsis when the whole name does not fit.
QString thumbnailcaption(const QFontMetrics& fm, const QString& name, int width);

}  // namespace stelk
