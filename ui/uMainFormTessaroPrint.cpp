// Printing the code list: code numbers and names, never the codes.
#include "uMainFormTessaro.h"
#include "ui_uMainFormTessaro.h"

#include "KVC_TheLocations.h"
#include "TKeypadModule.h"
#include "TListItemsModel.h"
#include "TPrintList.h"

void TMainFormTessaro::btnPrintClick() {
    QStringList lines;
    for (int row = 0; row < FCodeItems->Count(); ++row)
        lines << FCodeItems->ItemData(row, QStringLiteral("Printable"));
    // Under the heading: which keypad the list is of.
    const TKeypadModule module = CurrentModule();
    const QString subject = module.IsValid() ? QStringLiteral("Module: ") + module.Name +
                                                   QStringLiteral(" (") + module.BusAddress() + u')'
                                             : QString();
    // Told in the panel that confirms a code change: the window has no
    // status line, and the panel goes by itself.
    TPrintList::Print(dmTheLocations->ProjDir, Now(), lines, subject, this, [this] {
        ui->lblProgCode->clear();
        ShowProgrammed(QStringLiteral("Lijst naar de printer gestuurd"), QString(), false);
    });
}
