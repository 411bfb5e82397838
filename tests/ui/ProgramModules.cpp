/*
 * Creates the program's six data modules into their globals in a fixed order and tears them down
 * in the reverse order. Before the teardown, every dataset of DataModuleKVS and its sqlQMS are
 * closed, and each global is set back to null.
 */
#include "ProgramModules.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_FindServers.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"

void ProgramModules::create() {
    dmTheLocations = new TdmTheLocations();
    dmCStuff = new TdmCStuff();
    DataModuleKVS = new TDataModuleKVS();
    dmBusConnection = new TdmBusConnection();
    dmFindServers = new TdmFindServers();
    dmDSConnection = new TdmDSConnection();
}

void ProgramModules::destroy() {
    // dmTheLocations is made first, so null means create never ran or destroy already did; a
    // second destroy does nothing.
    if (!dmTheLocations)
        return;
    delete dmDSConnection;
    dmDSConnection = nullptr;
    delete dmFindServers;
    dmFindServers = nullptr;
    delete dmBusConnection;
    dmBusConnection = nullptr;
    if (DataModuleKVS) {
        for (TClientDataSet *ds : DataModuleKVS->AllDataSets())
            ds->Close();
        DataModuleKVS->sqlQMS->Close();
    }
    delete DataModuleKVS;
    DataModuleKVS = nullptr;
    delete dmCStuff;
    dmCStuff = nullptr;
    delete dmTheLocations;
    dmTheLocations = nullptr;
}
