#pragma once

// The project data module: one client dataset per project table with its
// provider, local query and data source, the connections, the member clones,
// the local datasets and the module's public state. Structure only lives in
// DataMod.cpp / DataModSchema.cpp; the rules (event handlers and operations)
// in DataModRules.cpp.

#include "ClientDataSet.h"
#include "DSProviderConnection.h"
#include "DataSnapConnection.h"
#include "DataSource.h"
#include "LocalConnection.h"
#include "LocalQuery.h"
#include "QueryProvider.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class TDataModuleKVS : public QObject {
    Q_OBJECT
public:
    explicit TDataModuleKVS(QObject *parent = nullptr);
    ~TDataModuleKVS() override;

    // --- connections -------------------------------------------------------
    // The local project database; its file is chosen by the connection step.
    TLocalConnection *fdcLocal = nullptr;
    // The home server and the providers it offers by name.
    TDataSnapConnection *sqlQMS = nullptr;
    TDSProviderConnection *dspcQMS = nullptr;

    // --- project tables: cdsX over dspX over fdqX on fdcLocal, dsX ----------
    TClientDataSet *cdsMembers = nullptr;
    TQueryProvider *dspMembers = nullptr;
    TLocalQuery *fdqMembers = nullptr;
    TDataSource *dsMembers = nullptr;

    TClientDataSet *cdsPYX = nullptr;
    TQueryProvider *dspPYX = nullptr;
    TLocalQuery *fdqPYX = nullptr;
    TDataSource *dsPYX = nullptr;

    TClientDataSet *cdsVersie = nullptr;
    TQueryProvider *dspVersie = nullptr;
    TLocalQuery *fdqVersie = nullptr;
    TDataSource *dsVersie = nullptr;

    TClientDataSet *cdsHEQ = nullptr;
    TQueryProvider *dspHEQ = nullptr;
    TLocalQuery *fdqHEQ = nullptr;
    TDataSource *dsHEQ = nullptr;

    TClientDataSet *cdsJMB = nullptr;
    TQueryProvider *dspJMB = nullptr;
    TLocalQuery *fdqJMB = nullptr;
    TDataSource *dsJMB = nullptr;

    TClientDataSet *cdsYIF = nullptr;
    TQueryProvider *dspYIF = nullptr;
    TLocalQuery *fdqYIF = nullptr;
    TDataSource *dsYIF = nullptr;

    TClientDataSet *cdsXAE = nullptr;
    TQueryProvider *dspXAE = nullptr;
    TLocalQuery *fdqXAE = nullptr;
    TDataSource *dsXAE = nullptr;

    TClientDataSet *cdsOYC = nullptr;
    TQueryProvider *dspOYC = nullptr;
    TLocalQuery *fdqOYC = nullptr;
    TDataSource *dsOYC = nullptr;

    TClientDataSet *cdsMCX = nullptr;
    TQueryProvider *dspMCX = nullptr;
    TLocalQuery *fdqMCX = nullptr;
    TDataSource *dsMCX = nullptr;

    TClientDataSet *cdsGlw3h = nullptr;
    TQueryProvider *dspGlw3h = nullptr;
    TLocalQuery *fdqGlw3h = nullptr;
    TDataSource *dsGlw3h = nullptr;

    TClientDataSet *cdsOldRC5 = nullptr;
    TQueryProvider *dspOldRC5 = nullptr;
    TLocalQuery *fdqOldRC5 = nullptr;
    TDataSource *dsOldRC5 = nullptr;

    TClientDataSet *cdsInOld = nullptr;
    TQueryProvider *dspInOld = nullptr;
    TLocalQuery *fdqInOld = nullptr;
    TDataSource *dsInOld = nullptr;

    TClientDataSet *cdsOldLogic = nullptr;
    TQueryProvider *dspOldLogic = nullptr;
    TLocalQuery *fdqOldLogic = nullptr;
    TDataSource *dsOldLogic = nullptr;

    TClientDataSet *cdsCRN = nullptr;
    TQueryProvider *dspCRN = nullptr;
    TLocalQuery *fdqCRN = nullptr;
    TDataSource *dsCRN = nullptr;

    TClientDataSet *cdsCRW = nullptr;
    TQueryProvider *dspCRW = nullptr;
    TLocalQuery *fdqCRW = nullptr;
    TDataSource *dsCRW = nullptr;

    TClientDataSet *cdsCUI = nullptr;
    TQueryProvider *dspCUI = nullptr;
    TLocalQuery *fdqCUI = nullptr;
    TDataSource *dsCUI = nullptr;

    TClientDataSet *cdsUZK = nullptr;
    TQueryProvider *dspUZK = nullptr;
    TLocalQuery *fdqUZK = nullptr;
    TDataSource *dsUZK = nullptr;

    TClientDataSet *cdsOldDim = nullptr;
    TQueryProvider *dspOldDim = nullptr;
    TLocalQuery *fdqOldDim = nullptr;
    TDataSource *dsOldDim = nullptr;

    TClientDataSet *cdsEWQ = nullptr;
    TQueryProvider *dspEWQ = nullptr;
    TLocalQuery *fdqEWQ = nullptr;
    TDataSource *dsEWQ = nullptr;

    TClientDataSet *cdsZO3 = nullptr;
    TQueryProvider *dspZO3 = nullptr;
    TLocalQuery *fdqZO3 = nullptr;
    TDataSource *dsZO3 = nullptr;

    TClientDataSet *cdsQTV = nullptr;
    TQueryProvider *dspQTV = nullptr;
    TLocalQuery *fdqQTV = nullptr;
    TDataSource *dsQTV = nullptr;

    TClientDataSet *cdsQTW = nullptr;
    TQueryProvider *dspQTW = nullptr;
    TLocalQuery *fdqQTW = nullptr;
    TDataSource *dsQTW = nullptr;

    TClientDataSet *cdsUZ727 = nullptr;
    TQueryProvider *dspUZ727 = nullptr;
    TLocalQuery *fdqUZ727 = nullptr;
    TDataSource *dsUZ727 = nullptr;

    TClientDataSet *cdsHGB = nullptr;
    TQueryProvider *dspHGB = nullptr;
    TLocalQuery *fdqHGB = nullptr;
    TDataSource *dsHGB = nullptr;

    TClientDataSet *cdsHFO = nullptr;
    TQueryProvider *dspHFO = nullptr;
    TLocalQuery *fdqHFO = nullptr;
    TDataSource *dsHFO = nullptr;

    TClientDataSet *cdsHEQDiff = nullptr;
    TQueryProvider *dspHEQDiff = nullptr;
    TLocalQuery *fdqHEQDiff = nullptr;
    TDataSource *dsHEQDiff = nullptr;

    TClientDataSet *cdsEXTMSG = nullptr;
    TQueryProvider *dspEXTMSG = nullptr;
    TLocalQuery *fdqEXTMSG = nullptr;
    TDataSource *dsEXTMSG = nullptr;

    TClientDataSet *cdsWOLAct = nullptr;
    TQueryProvider *dspWOLAct = nullptr;
    TLocalQuery *fdqWOLAct = nullptr;
    TDataSource *dsWOLAct = nullptr;

    TClientDataSet *cdsReact = nullptr;
    TQueryProvider *dspReact = nullptr;
    TLocalQuery *fdqReact = nullptr;
    TDataSource *dsReact = nullptr;

    TClientDataSet *cdsNuvoPlayers = nullptr;
    TQueryProvider *dspNuvoPlayers = nullptr;
    TLocalQuery *fdqNuvoPlayers = nullptr;
    TDataSource *dsNuvoPlayers = nullptr;

    TClientDataSet *cdsNuvoFavorites = nullptr;
    TQueryProvider *dspNuvoFavorites = nullptr;
    TLocalQuery *fdqNuvoFavorites = nullptr;
    TDataSource *dsNuvoFavorites = nullptr;

    TClientDataSet *cdsUPNP = nullptr;
    TQueryProvider *dspUPNP = nullptr;
    TLocalQuery *fdqUPNP = nullptr;
    TDataSource *dsUPNP = nullptr;

    TClientDataSet *cdsMTExport = nullptr;
    TQueryProvider *dspMTExport = nullptr;
    TLocalQuery *fdqMTExport = nullptr;
    TDataSource *dsMTExport = nullptr;

    TClientDataSet *cdsMTNav = nullptr;
    TQueryProvider *dspMTNav = nullptr;
    TLocalQuery *fdqMTNav = nullptr;
    TDataSource *dsMTNav = nullptr;

    TClientDataSet *cdsMTBut = nullptr;
    TQueryProvider *dspMTBut = nullptr;
    TLocalQuery *fdqMTBut = nullptr;
    TDataSource *dsMTBut = nullptr;

    TClientDataSet *cdsMTSpeedBut = nullptr;
    TQueryProvider *dspMTSpeedBut = nullptr;
    TLocalQuery *fdqMTSpeedBut = nullptr;
    TDataSource *dsMTSpeedBut = nullptr;

    TClientDataSet *cdsMTCommBut = nullptr;
    TQueryProvider *dspMTCommBut = nullptr;
    TLocalQuery *fdqMTCommBut = nullptr;
    TDataSource *dsMTCommBut = nullptr;

    TClientDataSet *cdsMTAct = nullptr;
    TQueryProvider *dspMTAct = nullptr;
    TLocalQuery *fdqMTAct = nullptr;
    TDataSource *dsMTAct = nullptr;

    TClientDataSet *cdsMTSpeedAct = nullptr;
    TQueryProvider *dspMTSpeedAct = nullptr;
    TLocalQuery *fdqMTSpeedAct = nullptr;
    TDataSource *dsMTSpeedAct = nullptr;

    TClientDataSet *cdsMTCommAct = nullptr;
    TQueryProvider *dspMTCommAct = nullptr;
    TLocalQuery *fdqMTCommAct = nullptr;
    TDataSource *dsMTCommAct = nullptr;

    TClientDataSet *cdsMTReact = nullptr;
    TQueryProvider *dspMTReact = nullptr;
    TLocalQuery *fdqMTReact = nullptr;
    TDataSource *dsMTReact = nullptr;

    TClientDataSet *cdsMTAddMembers = nullptr;
    TQueryProvider *dspMTAddMembers = nullptr;
    TLocalQuery *fdqMTAddMembers = nullptr;
    TDataSource *dsMTAddMembers = nullptr;

    TClientDataSet *cdsBuilding = nullptr;
    TQueryProvider *dspBuilding = nullptr;
    TLocalQuery *fdqBuilding = nullptr;
    TDataSource *dsBuilding = nullptr;

    TClientDataSet *cdsFloor = nullptr;
    TQueryProvider *dspFloor = nullptr;
    TLocalQuery *fdqFloor = nullptr;
    TDataSource *dsFloor = nullptr;

    TClientDataSet *cdsRoom = nullptr;
    TQueryProvider *dspRoom = nullptr;
    TLocalQuery *fdqRoom = nullptr;
    TDataSource *dsRoom = nullptr;

    TClientDataSet *cdsFuseBox = nullptr;
    TQueryProvider *dspFuseBox = nullptr;
    TLocalQuery *fdqFuseBox = nullptr;
    TDataSource *dsFuseBox = nullptr;

    TClientDataSet *cdsNavigation = nullptr;
    TQueryProvider *dspNavigation = nullptr;
    TLocalQuery *fdqNavigation = nullptr;
    TDataSource *dsNavigation = nullptr;

    TClientDataSet *cdsPasswd = nullptr;
    TQueryProvider *dspPasswd = nullptr;
    TLocalQuery *fdqPasswd = nullptr;
    TDataSource *dsPasswd = nullptr;

    TClientDataSet *cdsToSync = nullptr;
    TQueryProvider *dspToSync = nullptr;
    TLocalQuery *fdqToSync = nullptr;
    TDataSource *dsToSync = nullptr;

    TClientDataSet *cdsProjS = nullptr;
    TQueryProvider *dspProjS = nullptr;
    TLocalQuery *fdqProjS = nullptr;
    TDataSource *dsProjS = nullptr;

    TClientDataSet *cdsCClients = nullptr;
    TQueryProvider *dspCClients = nullptr;
    TLocalQuery *fdqCClients = nullptr;
    TDataSource *dsCClients = nullptr;

    // --- cursors cloned from cdsMembers (and cdsHFO) ------------------------
    TClientDataSet *cdsInsertData = nullptr;
    TClientDataSet *cdsGetMemberData = nullptr;
    TClientDataSet *cdsMTLookup1 = nullptr;
    TClientDataSet *cdsIncoming = nullptr;
    TClientDataSet *cdsTextDataSet = nullptr;

    // --- local datasets (no provider) --------------------------------------
    TClientDataSet *cdsMemberState = nullptr;
    TClientDataSet *cdsMemberStateClone = nullptr;
    TClientDataSet *cdsBusMonitor = nullptr;
    TClientDataSet *cdsReadBusMonitor = nullptr;
    TClientDataSet *cdsIClientDataMonitor = nullptr;
    TClientDataSet *cdsReadOut = nullptr;
    TClientDataSet *cdsMTSettings = nullptr;
    TClientDataSet *cdsMTButFont = nullptr;
    TClientDataSet *cdsMTSpeedButFont = nullptr;
    TClientDataSet *cdsMTCommButFont = nullptr;

    // --- public state ------------------------------------------------------
    // The action dataset the line operations and the copy buffer work on.
    TClientDataSet *SelDataSet = nullptr;
    QString TheCreatedMemberID;
    QString TheNewButton;
    // Copy buffer: up to seven action lines.
    QString varActionID1;
    QString varActionID2;
    QString varActionID3;
    QString varActionID4;
    QString varActionID5;
    QString varActionID6;
    QString varActionID7;
    int varFunction1 = 0;
    int varFunction2 = 0;
    int varFunction3 = 0;
    int varFunction4 = 0;
    int varFunction5 = 0;
    int varFunction6 = 0;
    int varFunction7 = 0;
    int varFlank1 = 0;
    int varFlank2 = 0;
    int varFlank3 = 0;
    int varFlank4 = 0;
    int varFlank5 = 0;
    int varFlank6 = 0;
    int varFlank7 = 0;
    int varDataAd1 = 0;
    int varDataAd2 = 0;
    int varDataAd3 = 0;
    int varDataAd4 = 0;
    int varDataAd5 = 0;
    int varDataAd6 = 0;
    int varDataAd7 = 0;
    int varDataGr1 = 0;
    int varDataGr2 = 0;
    int varDataGr3 = 0;
    int varDataGr4 = 0;
    int varDataGr5 = 0;
    int varDataGr6 = 0;
    int varDataGr7 = 0;
    QString varDataName1;
    QString varDataName2;
    QString varDataName3;
    QString varDataName4;
    QString varDataName5;
    QString varDataName6;
    QString varDataName7;
    bool varOn_Off1 = false;
    bool varOn_Off2 = false;
    bool varOn_Off3 = false;
    bool varOn_Off4 = false;
    bool varOn_Off5 = false;
    bool varOn_Off6 = false;
    bool varOn_Off7 = false;

    // --- structure ---------------------------------------------------------
    // Every client dataset that has a provider (project table), in the order
    // of the module's table list.
    const QList<TClientDataSet *> &ProjectDataSets() const { return FProjectDataSets; }
    // Every client dataset of the module: project tables, clones, local ones.
    const QList<TClientDataSet *> &AllDataSets() const { return FAllDataSets; }
    // A dataset by component name (exact), nullptr when there is none.
    TClientDataSet *DataSetByName(const QString &name) const;
    // The local query and provider of a project dataset, nullptr for others.
    TLocalQuery *QueryOf(const TClientDataSet *dataSet) const;
    TQueryProvider *ProviderOf(const TClientDataSet *dataSet) const;

    // The schema script of the project database (schema/project.sql).
    static QString ProjectSchemaScript();

private:
    void CreateConnections();
    void CreateDataSets();
    static void AddFields(TClientDataSet *ds, const QString &fields);
    static void AddIndexes(TClientDataSet *ds, const QString &indexes);

    std::unique_ptr<TDSProviderConnection> FProviderConnection;
    std::vector<std::unique_ptr<TQueryProvider>> FProviders;
    QList<TClientDataSet *> FProjectDataSets;
    QList<TClientDataSet *> FAllDataSets;

    // --- Rules (DataModRules.cpp, DataModRulesCalc.cpp) -----------------------
public:
    // Binds the handlers below to the datasets and local queries.
    void BindRules();

    // Temporary key of the next row inserted into any project table: -1, -2,
    // ... for the life of the process. The database gives the real key when
    // the row is stored; the row read back carries it.
    static int NextTempKey;

    // Insert, post, delete and apply.
    void cdsAfterInsert(TClientDataSet *DataSet);
    // Applies the change at once; a failure reaches the caller of the post or
    // delete (after one retry when the data come from the home server).
    void cdsAfterPostOrDelete(TClientDataSet *DataSet);
    void cdsReconcileError(TClientDataSet *DataSet, EReconcileError &E, TUpdateKind UpdateKind,
                           TReconcileAction &Action);
    void cdsVersieReconcileError(TClientDataSet *DataSet, EReconcileError &E, TUpdateKind UpdateKind,
                                 TReconcileAction &Action);
    void cdsMembersBeforeApplyUpdates(TClientDataSet *DataSet, QVariant &OwnerData);
    void fdqOpen(TLocalQuery *DataSet);
    void cdsFloorAfterInsert(TClientDataSet *DataSet);
    void cdsRoomAfterInsert(TClientDataSet *DataSet);
    void cdsFuseBoxAfterInsert(TClientDataSet *DataSet);
    void cdsMTNavAfterInsert(TClientDataSet *DataSet);
    void cdsMTButAfterInsert(TClientDataSet *DataSet);
    void cdsMTReactAfterInsert(TClientDataSet *DataSet);
    void cdsMTAddMembersAfterInsert(TClientDataSet *DataSet);
    void cdsMTSpeedButAfterInsert(TClientDataSet *DataSet);
    void cdsMTCommButAfterInsert(TClientDataSet *DataSet);
    void cdsMTActAfterInsert(TClientDataSet *DataSet);
    void cdsMTSpeedActAfterInsert(TClientDataSet *DataSet);
    void cdsMTCommActAfterInsert(TClientDataSet *DataSet);
    void cdsMTActBeforePost(TClientDataSet *DataSet);

    // Calculated fields.
    // AName, Afct, Agr and Aad of an action line, the target found in cdsGetMemberData.
    void CalcActionFields(TClientDataSet *DataSet);
    void cdsCalcFields(TClientDataSet *DataSet);
    void cdsZO3CalcFields(TClientDataSet *DataSet);
    void cdsMembersCalcFields(TClientDataSet *DataSet);
    void cdsReadOutCalcFields(TClientDataSet *DataSet);
    void cdsJMBCalcFields(TClientDataSet *DataSet);
    void cdsHFOCalcFields(TClientDataSet *DataSet);
    void cdsUZKCalcFields(TClientDataSet *DataSet);
    void cdsInOldCalcFields(TClientDataSet *DataSet);
    void cdsQTVCalcFields(TClientDataSet *DataSet);
    void cdsOldLogicCalcFields(TClientDataSet *DataSet);
    void cdsMTReactCalcFields(TClientDataSet *DataSet);
    void cdsMTSpeedActCalcFields(TClientDataSet *DataSet);
    void cdsMTCommActCalcFields(TClientDataSet *DataSet);
    void cdsMTActCalcFields(TClientDataSet *DataSet);
    void cdsMTButCalcFields(TClientDataSet *DataSet);
    void cdsMTSpeedButCalcFields(TClientDataSet *DataSet);
    void cdsMTCommButCalcFields(TClientDataSet *DataSet);
    void cdsNuvoPlayersCalcFields(TClientDataSet *DataSet);

    // Operations on cdsMembers and SelDataSet.
    QString GenerateMemberID();
    // Lowest free address 1 ... 254 of the group; raises an Exception when
    // every address is taken.
    int SearchNextAddress(int InGroup);
    QString CreateANewPhant(const QString &TheName, bool OpenClosen, int TheGroup);
    int GetVersionNr();
    int GetActionVersionNr(const QString &SelVersion);
    void CalculateParameters(int ParamLn1, int ParamLn2);
    void CopyASwitchLine(int NOfLines);
    void PasteSwitchLines(int NOfLines);
    void CreateGlw3hAddMembers(int Grp);
    void DeleteGlw3hAddMembers(int Grp);
    void CreateButtonNActions(TClientDataSet *ActDataSet, TClientDataSet *ButDataSet, int Rows);

private:
    // The second apply after the home-server link failed.
    void RetryApplyOnHomeServer(TClientDataSet *DataSet);
    void MTExportAfterInsert(TClientDataSet *DataSet);
    void ButtonActionAfterInsert(TClientDataSet *DataSet, TClientDataSet *Buttons);
    void ActionFlankCalcFields(TClientDataSet *DataSet);
    // --- end of Rules --------------------------------------------------------
};

// The program-wide instance, created by the program body after dmCStuff.
extern TDataModuleKVS *DataModuleKVS;
