#include "DataMod.h"
#include "KVC_BusConnection.h"
#include "KVC_FindServers.h"
#include "KVD_DSConnection.h"
#include "Tessaro.h"
#include "uMainFormTessaro.h"

#include <QApplication>

int main(int argc, char **argv) {
    return TessaroProgramBody(argc, argv, [] {
        DataModuleKVS = new TDataModuleKVS(qApp);
        dmBusConnection = new TdmBusConnection(qApp);
        dmFindServers = new TdmFindServers(qApp);
        dmDSConnection = new TdmDSConnection(qApp);
        MainFormTessaro = new TMainFormTessaro();
        // The window goes before the modules it uses when the loop ends
        // without it closing (no server chosen).
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete MainFormTessaro; });
        MainFormTessaro->show();
    });
}
