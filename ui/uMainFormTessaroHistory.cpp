// The change history window, over the log list the window keeps.
#include "uMainFormTessaro.h"

#include "KVC_TheLocations.h"
#include "uHistoryForm.h"

void TMainFormTessaro::mHistoryClick() {
    // Not modal: the window goes on working beside it.
    THistoryForm::Open(
        dmTheLocations->TheLogFolder, Now().date(), [this] { return Now(); }, this);
}
