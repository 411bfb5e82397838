// Printing the code list: code numbers and names, never the codes.
#include "uMainFormTessaro.h"

#include "KVC_TheLocations.h"
#include "TListItemsModel.h"
#include "TPrintList.h"

void TMainFormTessaro::btnPrintClick() {
    QStringList lines;
    for (int row = 0; row < FCodeItems->Count(); ++row)
        lines << FCodeItems->ItemData(row, QStringLiteral("Printable"));
    TPrintList::Print(dmTheLocations->ProjDir, Now(), lines);
}
