// The mixed-distance dialog: one index per column type ("-", "Ordinal",
// "Nominal", "Binary") for the Mixed entry of the distance lists. It lives
// for one computation: made, counted against the selection's column types,
// shown modally, read and released.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "numlib/distances.h"

class QComboBox;
class QPushButton;

namespace stelk {

class TmixeddistForm : public QDialog {
    Q_OBJECT
public:
    explicit TmixeddistForm(QWidget* owner);

    // Number of columns of each type.
    int numcont = 0, numord = 0, numnom = 0, numbin = 0;
    QComboBox* contCombo = nullptr;
    QComboBox* ordinalCombo = nullptr;
    QComboBox* nominalCombo = nullptr;
    QComboBox* binaryCombo = nullptr;
    QPushButton* closeButton = nullptr;

    // Counts the column types (exact texts) and disables the lists of the
    // types that are absent.
    void counttypes(const std::vector<std::string>& datatypes);
    // The list positions, in MixedType order.
    MixedChoices choices() const;
};

// How the dialog is shown: by default modally until it is closed. Tests
// replace it (a hook that sets the lists and returns) so nothing blocks.
// Returns the previous hook.
using MixedDialogHook = std::function<void(TmixeddistForm&)>;
MixedDialogHook setMixedDialogHook(MixedDialogHook hook);

// One Mixed computation's choices: the dialog made for the column types,
// shown, read and released.
MixedChoices choosemixedindices(const std::vector<std::string>& datatypes, QWidget* owner);

}  // namespace stelk
