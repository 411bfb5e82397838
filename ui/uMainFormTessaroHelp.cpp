// Help pages, the about box and remote assistance.
#include "uMainFormTessaro.h"

void TMainFormTessaro::mHelpmeClick() {}

void TMainFormTessaro::mAboutClick() {}

void TMainFormTessaro::mAnyDeskClick() {}

void TMainFormTessaro::btnAnyDeskClick() {
    mAnyDeskClick();
}
