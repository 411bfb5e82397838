/*
 * Builds the in-memory project data: a utilities module logging into a temporary folder, the real
 * project module with a one-member members dataset, and a lines dataset set as the module's
 * SelDataSet. While this object lives, the global dmCStuff and DataModuleKVS point at its modules.
 * setMember and setLines refill the datasets between tests.
 */
#include "BusTestProject.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "Field.h"
#include "KVC_CStuff.h"

BusTestProject::BusTestProject()
    : FCStuff(std::make_unique<TdmCStuff>())
    , FModule(std::make_unique<TDataModuleKVS>())
    , FLines(std::make_unique<TClientDataSet>()) {
    dmCStuff = FCStuff.get();
    DataModuleKVS = FModule.get();
    // The trailing slash is appended here, and the log file lives inside the temporary folder.
    FCStuff->SetLogListFileName(FLogDir.path() + u'/', QStringLiteral("Tessaro"));

    // Without a database the members stay local: nothing is applied.
    TClientDataSet *members = FModule->cdsMembers;
    members->AfterPost = nullptr;
    members->AfterDelete = nullptr;
    members->OnCalcFields = nullptr;
    // Created only after its handlers are cleared, so posts and deletes stay in memory.
    members->CreateDataSet();

    FLines->setObjectName(QStringLiteral("cdsLines"));
    for (const char *name : {"MEMBERID", "ACTIONID", "DATANAME"})
        FLines->FieldDefs().Add(QString::fromLatin1(name), ftString, 20);
    for (const char *name : {"FUNCTION", "ON_OFF", "ACTIONNR", "DATAAD", "DATAGR", "Agr", "Aad"})
        FLines->FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    FLines->CreateDataSet();
    FModule->SelDataSet = FLines.get();
}

BusTestProject::~BusTestProject() {
    // Clears a global only if it still points at this instance, leaving any other one alone.
    if (DataModuleKVS == FModule.get())
        DataModuleKVS = nullptr;
    if (dmCStuff == FCStuff.get())
        dmCStuff = nullptr;
    // Released in reverse order of creation, and all before FLogDir removes the log folder.
    FLines.reset();
    FModule.reset();
    FCStuff.reset();
}

void BusTestProject::setMember(int Group, int Address, int MemberType, const QString &Version, int Params) {
    TClientDataSet *members = FModule->cdsMembers;
    // Emptied first, so the dataset always holds exactly one member.
    members->EmptyDataSet();
    members->Append();
    members->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(1);
    members->FieldByName(QStringLiteral("MemberID"))->SetAsString(QStringLiteral("1001"));
    members->FieldByName(QStringLiteral("Group"))->SetAsInteger(Group);
    members->FieldByName(QStringLiteral("Address"))->SetAsInteger(Address);
    members->FieldByName(QStringLiteral("MemberType"))->SetAsInteger(MemberType);
    members->FieldByName(QStringLiteral("Version"))->SetAsString(Version);
    // Bit k-1 sets field Paramk. For example, Params 5 (bits 0 and 2) makes Param1 and Param3 -1
    // and the other fields 0.
    for (int k = 1; k <= 16; ++k)
        members->FieldByName(QStringLiteral("Param%1").arg(k))
            ->SetAsInteger(Params & (1 << (k - 1)) ? -1 : 0);
    members->Post();
}

void BusTestProject::setLines(int FirstNr, int Count, int OnOff, int Function, int Agr, int Aad) {
    FLines->EmptyDataSet();
    // Count 0 leaves the dataset empty.
    for (int i = 0; i < Count; ++i) {
        FLines->Append();
        FLines->FieldByName(QStringLiteral("MemberID"))->SetAsString(QStringLiteral("1001"));
        FLines->FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
        FLines->FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("1203"));
        // DataAd and Aad both take Aad, and DataGr and Agr both take Agr.
        FLines->FieldByName(QStringLiteral("DataAd"))->SetAsInteger(Aad);
        FLines->FieldByName(QStringLiteral("DataGr"))->SetAsInteger(Agr);
        // Numbers run on from FirstNr. For example, FirstNr 10 with Count 3 gives 10, 11 and 12.
        FLines->FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(FirstNr + i);
        FLines->FieldByName(QStringLiteral("On_Off"))->SetAsInteger(OnOff);
        FLines->FieldByName(QStringLiteral("Function"))->SetAsInteger(Function);
        FLines->FieldByName(QStringLiteral("Agr"))->SetAsInteger(Agr);
        FLines->FieldByName(QStringLiteral("Aad"))->SetAsInteger(Aad);
        FLines->Post();
    }
    FLines->First();
}

QStringList BusTestProject::logList() const {
    // Yields an empty list when LogList has none.
    return FCStuff->LogList().value_or(QStringList());
}
