// The layouts of the project data module's datasets.

#include "DataModSchema.h"

#include <array>

namespace {

// Project tables first (each with provider, query and data source), then the
// local datasets. Field lists follow the project database schema
// (schema/project.sql) column by column.
const std::array<TDataSetLayout, 61> kLayouts = {{
    {&TDataModuleKVS::cdsMembers, &TDataModuleKVS::dspMembers, &TDataModuleKVS::fdqMembers,
     &TDataModuleKVS::dsMembers, "cdsMembers", "MEMBERS", "SELECT * FROM MEMBERS",
     "MEMBERKEY I!,MEMBERID S20,STRVAL1 S20,STRVAL2 S20,STRVAL3 S20,STRVAL4 S20,STRVAL5 S20,STRVAL6 "
     "S20,STRVAL7 S20,STRVAL8 S20,SELECTABLE I,LIVE I,NAME S100,GROUP I,ADDRESS I,MODINFO1 I,MODINFO2 "
     "I,MODINFO3 I,MODINFO4 I,MODINFO5 I,MODINFO6 I,MODINFO7 I,MODINFO8 I,MODINFO9 I,MODINFO10 I,MODINFO11 "
     "I,MODINFO12 I,MODINFO13 I,MODINFO14 I,MODINFO15 I,MODINFO16 I,MODINFO17 I,MODINFO18 I,MODINFO19 "
     "I,MODINFO20 I,PINS I,VERSION S20,ADDITIONALINFO S100,MEMBERTYPE I,POWERINFO S30,PICTURE S150,PARAM1 "
     "I,PARAM2 I,PARAM3 I,PARAM4 I,PARAM5 I,PARAM6 I,PARAM7 I,PARAM8 I,PARAM9 I,PARAM10 I,PARAM11 I,PARAM12 "
     "I,PARAM13 I,PARAM14 I,PARAM15 I,PARAM16 I,ANDTEXT S50,ORTEXT S50,CYCLUSTEXT S50,ON_OFF I,SCREENID "
     "S20,BUILDINGID I,FLOORID I,ROOMID I,FUSEBOXID I,POWERSOURCE I,WATTAGE I,ROLLUIKTYPE "
     "S50,ROLLUIKRICHTING S50,VOICECONTROL S255,IMAGE B,BOXID S20,BOXNR I,BOXDESC S20,=ScreenAddress "
     "I,=ScreenGroup I,=ScreenName S40",
     "cdsMembersIndexGA=Group;Address|cdsMembersIndexGADesc=Group;Address/"
     "D|cdsMembersIndexMemberID=MemberID|cdsMembersIndexName=Name|cdsMembersIndexVersion=Version|"
     "cdsMembersIndexAddress=Address",
     "cdsMembersIndexGA", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsPYX, &TDataModuleKVS::dspPYX, &TDataModuleKVS::fdqPYX, &TDataModuleKVS::dsPYX,
     "cdsPYX", "PYX", "SELECT * FROM PYX\nORDER BY MEMBERID, ACTIONNR",
     "PYXID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsPYXIndex1=MemberID;ActionNr", "cdsPYXIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsVersie, &TDataModuleKVS::dspVersie, &TDataModuleKVS::fdqVersie,
     &TDataModuleKVS::dsVersie, "cdsVersie", "DBVERSIE", "SELECT VERSIE FROM DBVERSIE", "VERSIE I", nullptr,
     nullptr, nullptr, nullptr, false, true},
    {&TDataModuleKVS::cdsHEQ, &TDataModuleKVS::dspHEQ, &TDataModuleKVS::fdqHEQ, &TDataModuleKVS::dsHEQ,
     "cdsHEQ", "HEQ", "SELECT * FROM HEQ\nORDER BY MEMBERID, ACTIONNR",
     "HEQID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsHEQIndex1=MemberID;ActionNr", "cdsHEQIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsJMB, &TDataModuleKVS::dspJMB, &TDataModuleKVS::fdqJMB, &TDataModuleKVS::dsJMB,
     "cdsJMB", "JMB", "SELECT * FROM JMB\nORDER BY MEMBERID, ACTIONNR",
     "JMBID I!,MEMBERID S20,SWITCH I,REGISTER I,ACTIONID S20,FUNCTION I,ON_OFF I,DATAAD I,DATAGR I,DATANAME "
     "S20,ACTIONNR I,MIN I,HRS I,DOW I,DAY I,MON I,ACTIONINFO S20,ADOW S20,FLANK I,=AName S40,=Afct S20,=Agr "
     "I,=Aad I",
     "cdsJMBModuleSwitchRegister=MemberID;Switch;Register", "cdsJMBModuleSwitchRegister", "dsMembers",
     "MemberID", true, false},
    {&TDataModuleKVS::cdsYIF, &TDataModuleKVS::dspYIF, &TDataModuleKVS::fdqYIF, &TDataModuleKVS::dsYIF,
     "cdsYIF", "YIF", "SELECT * FROM YIF\nORDER BY MEMBERID, ACTIONNR",
     "YIFID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsYIFIndex=MemberID;ActionNr", "cdsYIFIndex", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsXAE, &TDataModuleKVS::dspXAE, &TDataModuleKVS::fdqXAE, &TDataModuleKVS::dsXAE,
     "cdsXAE", "XAE", "SELECT * FROM XAE\nORDER BY MEMBERID, ACTIONNR",
     "XAEID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsXAEIndex1=MemberID;ActionNr", "cdsXAEIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsOYC, &TDataModuleKVS::dspOYC, &TDataModuleKVS::fdqOYC, &TDataModuleKVS::dsOYC,
     "cdsOYC", "OYC", "SELECT * FROM OYC\nORDER BY MEMBERID, ACTIONNR",
     "OYCID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,~AName S40,~AGr I,~Aad I,~AFct S20",
     "cdsOYCIndex1=MemberID;ActionNr", "cdsOYCIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsMCX, &TDataModuleKVS::dspMCX, &TDataModuleKVS::fdqMCX, &TDataModuleKVS::dsMCX,
     "cdsMCX", "MCX", "SELECT * FROM MCX\nORDER BY MEMBERID, ACTIONNR",
     "MCXID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsMCXIndex1=MemberID;ActionNr", "cdsMCXIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsGlw3h, &TDataModuleKVS::dspGlw3h, &TDataModuleKVS::fdqGlw3h,
     &TDataModuleKVS::dsGlw3h, "cdsGlw3h", "GLW3H", "SELECT * FROM GLW3H\nORDER BY MEMBERID, ACTIONNR",
     "GLW3HID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=Aad I,=Agr I,=Afct S20,=AName S40",
     "cdsGlw3hIndex1=MemberID;ActionNr", "cdsGlw3hIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsOldRC5, &TDataModuleKVS::dspOldRC5, &TDataModuleKVS::fdqOldRC5,
     &TDataModuleKVS::dsOldRC5, "cdsOldRC5", "OLDRC5", "SELECT * FROM OLDRC5\nORDER BY MEMBERID, ACTIONNR",
     "OLDRC5ID I!,MEMBERID S20,SWITCH I,REGISTER I,ACTIONID S20,IN_OUT I,FUNCTION I,FLANK I,ON_OFF I,DATAAD "
     "I,DATAGR I,DATANAME S20,ACTIONNR I,=Aflank S25,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsOldRC5IndexSwitch=MemberID;Switch;ActionNr|cdsOldRC5IndexActionNr=MemberID;ActionNr;Switch",
     "cdsOldRC5IndexSwitch", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsInOld, &TDataModuleKVS::dspInOld, &TDataModuleKVS::fdqInOld,
     &TDataModuleKVS::dsInOld, "cdsInOld", "INOLD", "SELECT * FROM INOLD\nORDER BY MEMBERID, ACTIONNR",
     "INOLDID I!,MEMBERID S20,SWITCH I,REGISTER I,ACTIONID S20,IN_OUT I,FUNCTION I,FLANK I,ON_OFF I,DATAAD "
     "I,DATAGR I,DATANAME S20,ACTIONNR I,=Aflank S25,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsInOldIndexSwitchRegister=MemberID;Switch;Register", "cdsInOldIndexSwitchRegister", "dsMembers",
     "MemberID", true, false},
    {&TDataModuleKVS::cdsOldLogic, &TDataModuleKVS::dspOldLogic, &TDataModuleKVS::fdqOldLogic,
     &TDataModuleKVS::dsOldLogic, "cdsOldLogic", "OLDLOGIC",
     "SELECT * FROM OLDLOGIC\nORDER BY MEMBERID, ACTIONNR",
     "OLDLOGICID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AActionNr I,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsOldLogicIndexAction=MemberID;ActionNr/PU", "cdsOldLogicIndexAction", "dsMembers", "MemberID", true,
     false},
    {&TDataModuleKVS::cdsCRN, &TDataModuleKVS::dspCRN, &TDataModuleKVS::fdqCRN, &TDataModuleKVS::dsCRN,
     "cdsCRN", "CRN", "SELECT * FROM CRN\nORDER BY MEMBERID, ACTIONNR",
     "CRNID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsCRNIndex1=MemberID;ActionNr", "cdsCRNIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsCRW, &TDataModuleKVS::dspCRW, &TDataModuleKVS::fdqCRW, &TDataModuleKVS::dsCRW,
     "cdsCRW", "CRW", "SELECT * FROM CRW\nORDER BY MEMBERID, ACTIONNR",
     "CRWID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsCRWIndex1=MemberID;ActionNr", "cdsCRWIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsCUI, &TDataModuleKVS::dspCUI, &TDataModuleKVS::fdqCUI, &TDataModuleKVS::dsCUI,
     "cdsCUI", "CUI", "SELECT * FROM CUI\nORDER BY MEMBERID, ACTIONNR",
     "CUIID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsCUIIndex1=MemberID;ActionNr", "cdsCUIIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsUZK, &TDataModuleKVS::dspUZK, &TDataModuleKVS::fdqUZK, &TDataModuleKVS::dsUZK,
     "cdsUZK", "UZK", "SELECT * FROM UZK\nORDER BY MEMBERID, ACTIONNR",
     "UZKID I!,MEMBERID S20,SWITCH I,REGISTER I,FUNCTION I,FLANK I,ACTIONID S20,ON_OFF I,DATAAD I,DATAGR "
     "I,DATANAME S20,ACTIONNR I,UZKMEMO S200,=AFlank S20,=AName S100,=Afct S20,=AGr I,=Aad I",
     "cdsUZKSwitchRegister=MemberID;Switch;Register|cdsUZKIndex1=MemberID;ActionNr", "cdsUZKIndex1",
     "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsOldDim, &TDataModuleKVS::dspOldDim, &TDataModuleKVS::fdqOldDim,
     &TDataModuleKVS::dsOldDim, "cdsOldDim", "OLDDIM", "SELECT * FROM OLDDIM\nORDER BY MEMBERID, ACTIONNR",
     "OLDDIMID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,ACTIONNR "
     "I,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsOldDimIndex1=MemberID;ActionNr", "cdsOldDimIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsEWQ, &TDataModuleKVS::dspEWQ, &TDataModuleKVS::fdqEWQ, &TDataModuleKVS::dsEWQ,
     "cdsEWQ", "EWQ", "SELECT * FROM EWQ\nORDER BY MEMBERID, ACTIONNR",
     "EWQID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsEWQIndex1=MemberID;ActionNr", "cdsEWQIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsZO3, &TDataModuleKVS::dspZO3, &TDataModuleKVS::fdqZO3, &TDataModuleKVS::dsZO3,
     "cdsZO3", "ZO3", "SELECT * FROM ZO3\nORDER BY MEMBERID, ACTIONNR",
     "ZO3ID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsZO3Index1=MemberID;ActionNr", "cdsZO3Index1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsQTV, &TDataModuleKVS::dspQTV, &TDataModuleKVS::fdqQTV, &TDataModuleKVS::dsQTV,
     "cdsQTV", "QTV", "SELECT * FROM QTV\nORDER BY MEMBERID, ACTIONNR",
     "QTVID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I,=AActionNr I",
     "cdsQTVIndexAction=MemberID;ActionNr", "cdsQTVIndexAction", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsQTW, &TDataModuleKVS::dspQTW, &TDataModuleKVS::fdqQTW, &TDataModuleKVS::dsQTW,
     "cdsQTW", "QTW", "SELECT * FROM QTW\nORDER BY MEMBERID, ACTIONNR",
     "QTWID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME S20,=Agr "
     "I,=Aad I,=Afct S20,=AName S40",
     "cdsQTWIndex1=MemberID;ActionNr", "cdsQTWIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsUZ727, &TDataModuleKVS::dspUZ727, &TDataModuleKVS::fdqUZ727,
     &TDataModuleKVS::dsUZ727, "cdsUZ727", "UZ727", "SELECT * FROM UZ727\nORDER BY MEMBERID, ACTIONNR",
     "UZ727ID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsQTWIndex1=MemberID;ActionNr", "cdsQTWIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsHGB, &TDataModuleKVS::dspHGB, &TDataModuleKVS::fdqHGB, &TDataModuleKVS::dsHGB,
     "cdsHGB", "HGB", "SELECT * FROM HGB\nORDER BY MEMBERID, ACTIONNR",
     "HGBID I!,MEMBERID S20,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME "
     "S20,=AName S40,=Afct S20,=Agr I,=Aad I",
     "cdsHGBIndex1=MemberID;ActionNr", "cdsHGBIndex1", "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsHFO, &TDataModuleKVS::dspHFO, &TDataModuleKVS::fdqHFO, &TDataModuleKVS::dsHFO,
     "cdsHFO", "HFO", "SELECT * FROM HFO\nORDER BY MEMBERID, ACTIONNR",
     "HFOID I!,MEMBERID S20,SWITCH I,REGISTER I,FUNCTION I,FLANK I,ACTIONID S20,ON_OFF I,DATAAD I,DATAGR "
     "I,DATANAME S20,ACTIONNR I,=AFlank S20,=AName S100,=Afct S20,=AGr I,=Aad I",
     "cdsHFOSwitchRegister=MemberID;Switch;Register|cdsHFOIndex1=MemberID;ActionNr", "cdsHFOIndex1",
     "dsMembers", "MemberID", true, false},
    {&TDataModuleKVS::cdsHEQDiff, &TDataModuleKVS::dspHEQDiff, &TDataModuleKVS::fdqHEQDiff,
     &TDataModuleKVS::dsHEQDiff, "cdsHEQDiff", "HEQDIFF", "SELECT * FROM HEQDIFF\nORDER BY ACTIONNR",
     "HEQDIFFID I!,ACTIONID S20,FUNCTION I,ON_OFF I,ACTIONNR I,DATAAD I,DATAGR I,DATANAME S20,DIFFVAL "
     "I,=AName S40,=Afct S20,=Agr I,=Aad I",
     "ActionNr=HEQDiffId;ActionNr", "ActionNr", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsEXTMSG, &TDataModuleKVS::dspEXTMSG, &TDataModuleKVS::fdqEXTMSG,
     &TDataModuleKVS::dsEXTMSG, "cdsEXTMSG", "EXTMSG", "SELECT * FROM EXTMSG",
     "EXTMSGID I!,ACTIONID S20,FUNCTION I,FLANK I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,MACCOUNT "
     "S100,MHOST S50,MUSERNAME S50,MPASSWORD S40,MRECIPIENTS S200,MSUBJECT S50,MBODY S200,SELECTIONID "
     "S20,INOUT S20,REGISTER I,THESTRING S200,INDEXER I,=AName S50,=AFct S20,=Agr I,=Aad I,=AFlank S20",
     "cdsEXTMSGIndex1=SelectionID;Register", "cdsEXTMSGIndex1", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsWOLAct, &TDataModuleKVS::dspWOLAct, &TDataModuleKVS::fdqWOLAct,
     &TDataModuleKVS::dsWOLAct, "cdsWOLAct", "WOLACT", "SELECT * FROM WOLACT",
     "WOLACTID I!,ACTIONID S20,FUNCTION I,FLANK I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,MAC "
     "S17,DESCRIPTION S20,=AFlank S20,=AFct S20,=AName S50,=Agr I,=Aad I",
     "cdsWOLActIndex1=ActionID", nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsReact, &TDataModuleKVS::dspReact, &TDataModuleKVS::fdqReact,
     &TDataModuleKVS::dsReact, "cdsReact", "REACT", "SELECT * FROM REACT",
     "REACTID I!,ACTIONID S20,FUNCTION I,FLANK I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,EMAIL "
     "S20,TEXTMESSAGE S20,NETMESSAGE S20,=AFlank S20,=AFct S20,=AName S50,=Agr I,=Aad I",
     "cdsWOLActIndex1=ActionID", nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsNuvoPlayers, &TDataModuleKVS::dspNuvoPlayers, &TDataModuleKVS::fdqNuvoPlayers,
     &TDataModuleKVS::dsNuvoPlayers, "cdsNuvoPlayers", "NUVOPLAYERS", "SELECT * FROM NUVOPLAYERS",
     "NUVOPLAYERSID I!,MAC S30,IP S30,NUVONAME S100,MEMBERID S20,=Name S200,=Group I,=Address I",
     "cdsNuvoPlayersIndex1=IP/C", "cdsNuvoPlayersIndex1", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsNuvoFavorites, &TDataModuleKVS::dspNuvoFavorites, &TDataModuleKVS::fdqNuvoFavorites,
     &TDataModuleKVS::dsNuvoFavorites, "cdsNuvoFavorites", "NUVOFAVORITES", "SELECT * FROM NUVOFAVORITES",
     "NUVOFAVORITESID I!,NUVOPLAYERSID I,MAC S17,TITLE1 S50,VAR1 S400,COUNTER1 I,PARENT1 S400,URL1 S50,VOL1 "
     "I",
     "cdsFavoritesIndex1=NuvoPlayersID;Mac/C:Mac", "cdsFavoritesIndex1", "dsNuvoPlayers", "NuvoPlayersID",
     true, false},
    {&TDataModuleKVS::cdsUPNP, &TDataModuleKVS::dspUPNP, &TDataModuleKVS::fdqUPNP, &TDataModuleKVS::dsUPNP,
     "cdsUPNP", "UPNP", "SELECT * FROM UPNP",
     "UPNPID I!,MEMBERID S20,IPADDRESS S50,FRIENDLYNAME S50,DEVICETYPE S50,UNIQUEDEVICENAME "
     "S50,PRESENTATIONURL S50,MANUFACTURERNAME S50,MANUFACTURERURL S50,MODELNAME S50,MODELNUMBER "
     "S50,DESCRIPTION S50,MODELURL S50,UPC S50,SERIALNUMBER S50",
     "cdsNuvoPlayersIndex1=MemberID/C", "cdsNuvoPlayersIndex1", nullptr, "MemberID", true, false},
    {&TDataModuleKVS::cdsMTExport, &TDataModuleKVS::dspMTExport, &TDataModuleKVS::fdqMTExport,
     &TDataModuleKVS::dsMTExport, "cdsMTExport", "MTEXPORT", "SELECT * FROM MTEXPORT\nORDER BY MTEXPORTID",
     "MTEXPORTID I!,NAAM S64,PASSWDHASH S64,ADMINPASSWDHASH S64", "cdsMTExportIndex1=NAAM",
     "cdsMTExportIndex1", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsMTNav, &TDataModuleKVS::dspMTNav, &TDataModuleKVS::fdqMTNav,
     &TDataModuleKVS::dsMTNav, "cdsMTNav", "MTNAV", "SELECT * FROM MTNAV\nORDER BY INDEXER",
     "MTNAVID I!,MTEXPORTID I,NAME S20,SCREEN S20,CAPTION S40,BUTTON I,INDEXER I,TOP I,LEFT I,WIDTH I,HEIGHT "
     "I,IMAGE S150",
     "cdsMTNavIndexer=MTExportID;Indexer", "cdsMTNavIndexer", "dsMTExport", "MTEXPORTID", false, false},
    {&TDataModuleKVS::cdsMTBut, &TDataModuleKVS::dspMTBut, &TDataModuleKVS::fdqMTBut,
     &TDataModuleKVS::dsMTBut, "cdsMTBut", "MTBUT", "SELECT * FROM MTBUT\nORDER BY INDEXER",
     "MTBUTID I!,MTEXPORTID I,NAME S20,SCREEN S20,CAPTION S50,BUTCAP S50,ACTIONID S20,INDEXER I,STARTIT "
     "S100,BTNNAME S50,GROUP I,ADDRESS I,DIM I,LEFT I,TOP I,WIDTH I,HEIGHT I,GLYPHON S100,GLYPHOFF "
     "S100,ACTIVE I,=IndGr I,=IndAd I,=ActionCapt S50",
     "cdsMTButIndex1=Screen;Indexer", "cdsMTButIndex1", "dsMTNav", "Screen", false, false},
    {&TDataModuleKVS::cdsMTSpeedBut, &TDataModuleKVS::dspMTSpeedBut, &TDataModuleKVS::fdqMTSpeedBut,
     &TDataModuleKVS::dsMTSpeedBut, "cdsMTSpeedBut", "MTSPEEDBUT",
     "SELECT * FROM MTSPEEDBUT\nORDER BY INDEXER",
     "MTSPEEDBUTID I!,MTEXPORTID I,NAME S20,SCREEN S20,CAPTION S50,BUTCAP S50,ACTIONID S20,INDEXER I,STARTIT "
     "S100,BTNNAME S50,GROUP I,ADDRESS I,DIM I,LEFT I,TOP I,WIDTH I,HEIGHT I,GLYPHON S100,GLYPHOFF "
     "S100,ACTIVE I,=IndGr I,=IndAd I,=ActionCapt S50",
     "cdsMTSpeedButIndex1=MTEXPORTID;Indexer", "cdsMTSpeedButIndex1", "dsMTExport", "MTEXPORTID", false,
     false},
    {&TDataModuleKVS::cdsMTCommBut, &TDataModuleKVS::dspMTCommBut, &TDataModuleKVS::fdqMTCommBut,
     &TDataModuleKVS::dsMTCommBut, "cdsMTCommBut", "MTCOMMBUT", "SELECT * FROM MTCOMMBUT\nORDER BY INDEXER",
     "MTCOMMBUTID I!,MTEXPORTID I,NAME S20,SCREEN S20,CAPTION S50,BUTCAP S50,ACTIONID S20,INDEXER I,STARTIT "
     "S100,BTNNAME S50,GROUP I,ADDRESS I,DIM I,LEFT I,TOP I,WIDTH I,HEIGHT I,GLYPHON S100,GLYPHOFF "
     "S100,ACTIVE I,=IndGr I,=IndAd I,=ActionCapt S50",
     "cdsMTCommButIndex1=MTEXPORTID;Indexer", "cdsMTCommButIndex1", "dsMTExport", "MTEXPORTID", false, false},
    {&TDataModuleKVS::cdsMTAct, &TDataModuleKVS::dspMTAct, &TDataModuleKVS::fdqMTAct,
     &TDataModuleKVS::dsMTAct, "cdsMTAct", "MTACT", "SELECT * FROM MTACT\nORDER BY SCREEN, REGISTER",
     "MTACTID I!,MTEXPORTID I,NAME S20,BUTTON S20,SCREEN S20,REGISTER I,ACTIONID S20,FUNCTION I,FLANK "
     "I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,LSB I,MSB I,=AFlank S40,=AName S50,=AFct S20,=Agr I,=Aad I",
     "cdsMTActIndex1=Button;Register", "cdsMTActIndex1", "dsMTBut", "Name", false, false},
    {&TDataModuleKVS::cdsMTSpeedAct, &TDataModuleKVS::dspMTSpeedAct, &TDataModuleKVS::fdqMTSpeedAct,
     &TDataModuleKVS::dsMTSpeedAct, "cdsMTSpeedAct", "MTSPEEDACT",
     "SELECT * FROM MTSPEEDACT\nORDER BY SCREEN, REGISTER",
     "MTSPEEDACTID I!,MTEXPORTID I,NAME S20,BUTTON S20,SCREEN S20,REGISTER I,ACTIONID S20,FUNCTION I,FLANK "
     "I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,LSB I,MSB I,=AFct S20,=AFlank S40,=AName S50,=Agr I,=Aad I",
     "cdsMTSpeedActIndex1=Button;Register", "cdsMTSpeedActIndex1", "dsMTSpeedBut", "Name", true, false},
    {&TDataModuleKVS::cdsMTCommAct, &TDataModuleKVS::dspMTCommAct, &TDataModuleKVS::fdqMTCommAct,
     &TDataModuleKVS::dsMTCommAct, "cdsMTCommAct", "MTCOMMACT",
     "SELECT * FROM MTCOMMACT\nORDER BY SCREEN, REGISTER",
     "MTCOMMACTID I!,MTEXPORTID I,NAME S20,BUTTON S20,SCREEN S20,REGISTER I,ACTIONID S20,FUNCTION I,FLANK "
     "I,ON_OFF I,DATAAD I,DATAGR I,DATANAME S20,LSB I,MSB I,=AFct S20,=AFlank S40,=AName S50,=Agr I,=Aad I",
     "cdsMTCommActIndex1=Button;Register", "cdsMTCommActIndex1", "dsMTCommBut", "Name", true, false},
    {&TDataModuleKVS::cdsMTReact, &TDataModuleKVS::dspMTReact, &TDataModuleKVS::fdqMTReact,
     &TDataModuleKVS::dsMTReact, "cdsMTReact", "MTREACT", "SELECT * FROM MTREACT",
     "MTREACTID I!,MTEXPORTID I,ACTIONID S20,FUNCTION I,FLANK I,ON_OFF I,DATAAD I,DATAGR I,DATANAME "
     "S20,PCFUNCT S100,STARTIT1 S200,STARTIT2 S200,STARTIT3 S200,STARTIT4 S200,=AFlank S40,=AName S50,=AFct "
     "S20,=Agr I,=Aad I",
     "cdsMTReactIndex1=MTEXPORTID;ActionID", "cdsMTReactIndex1", "dsMTExport", "MTEXPORTID", false, false},
    {&TDataModuleKVS::cdsMTAddMembers, &TDataModuleKVS::dspMTAddMembers, &TDataModuleKVS::fdqMTAddMembers,
     &TDataModuleKVS::dsMTAddMembers, "cdsMTAddMembers", "MTADDMEMBERS", "SELECT * FROM MTADDMEMBERS",
     "MTADDMEMBERSID I!,MTEXPORTID I,MEMBERID S20,NAME S100,GROUP I,ADDRESS I,MODINFO1 I,MODINFO2 I,MODINFO3 "
     "I,MODINFO4 I,MODINFO5 I,MODINFO6 I,MODINFO7 I,MODINFO8 I,MODINFO9 I,MODINFO10 I,MODINFO11 I,MODINFO12 "
     "I,MODINFO13 I,MODINFO14 I,MODINFO15 I,MODINFO16 I,MODINFO17 I,MODINFO18 I,MODINFO19 I,MODINFO20 I,PINS "
     "I,VERSION S20,ADDITIONALINFO S100,MEMBERTYPE I,POWERINFO S30,PICTURE S30,PARAM1 I,PARAM2 I,PARAM3 "
     "I,PARAM4 I,PARAM5 I,PARAM6 I,PARAM7 I,PARAM8 I,PARAM9 I,PARAM10 I,PARAM11 I,PARAM12 I,PARAM13 "
     "I,PARAM14 I,PARAM15 I,PARAM16 I,ANDTEXT S50,ORTEXT S50,CYCLUSTEXT S50,ON_OFF I,SCREENID "
     "S20,=ScreenName S20,=ScreenGroup I,=ScreenAddress I",
     "cdsMembersIndexGA=MTEXPORTID;Group;Address|cdsMembersIndexGADesc=MTEXPORTID;Group;Address/"
     "D|cdsMembersIndexMemberID=MTEXPORTID;MemberID",
     "cdsMembersIndexGA", "dsMTExport", "MTEXPORTID", true, false},
    {&TDataModuleKVS::cdsBuilding, &TDataModuleKVS::dspBuilding, &TDataModuleKVS::fdqBuilding,
     &TDataModuleKVS::dsBuilding, "cdsBuilding", "BUILDING", "SELECT * FROM BUILDING",
     "BUILDINGID I!,BUILDING S30,IMAGE B,IMAGEEXT S3", nullptr, nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsFloor, &TDataModuleKVS::dspFloor, &TDataModuleKVS::fdqFloor,
     &TDataModuleKVS::dsFloor, "cdsFloor", "FLOOR", "SELECT * FROM FLOOR",
     "FLOORID I!,BUILDINGID I,FLOOR S30,IMAGE B,IMAGEEXT S3", "cdsFloorIndex2=BuildingID;Floor",
     "cdsFloorIndex2", "dsBuilding", "BuildingID", true, false},
    {&TDataModuleKVS::cdsRoom, &TDataModuleKVS::dspRoom, &TDataModuleKVS::fdqRoom, &TDataModuleKVS::dsRoom,
     "cdsRoom", "ROOM", "SELECT * FROM ROOM", "", "cdsRoomIndex1=FloorID;Room", "cdsRoomIndex1", "dsFloor",
     "FloorID", true, false},
    {&TDataModuleKVS::cdsFuseBox, &TDataModuleKVS::dspFuseBox, &TDataModuleKVS::fdqFuseBox,
     &TDataModuleKVS::dsFuseBox, "cdsFuseBox", "FUSEBOX", "SELECT * FROM FUSEBOX",
     "FUSEBOXID I!,ROOMID I,FUSEBOX S30,Row I,POS I,IMAGE B,IMAGEEXT S3", "cdsFuseBoxIndex1=RoomID;FuseBox",
     "cdsFuseBoxIndex1", "dsRoom", "RoomID", true, false},
    {&TDataModuleKVS::cdsNavigation, &TDataModuleKVS::dspNavigation, &TDataModuleKVS::fdqNavigation,
     &TDataModuleKVS::dsNavigation, "cdsNavigation", "NAVIGATION", "SELECT * FROM NAVIGATION",
     "NAVIGATIONID I!,MEMBERID S20,INDEXER I,PAGE I,X I,Y I,IMAGEON B,IMAGEOFF B,IMAGEEXT S3", nullptr,
     nullptr, nullptr, nullptr, false, false},
    {&TDataModuleKVS::cdsPasswd, &TDataModuleKVS::dspPasswd, &TDataModuleKVS::fdqPasswd,
     &TDataModuleKVS::dsPasswd, "cdsPasswd", "PASSWD", "SELECT * FROM PASSWD",
     "PASSWDID I!,USERNAME S64,PASSWORDHASHED S64,USERROLE S64,USER S50", nullptr, nullptr, nullptr, nullptr,
     false, false},
    {&TDataModuleKVS::cdsToSync, &TDataModuleKVS::dspToSync, &TDataModuleKVS::fdqToSync,
     &TDataModuleKVS::dsToSync, "cdsToSync", "TOSYNC", "SELECT * FROM TOSYNC",
     "TOSYNCID I!,MEMBERID S20,ACTIONNR I", nullptr, nullptr, nullptr, nullptr, false, false},
    {&TDataModuleKVS::cdsProjS, &TDataModuleKVS::dspProjS, &TDataModuleKVS::fdqProjS,
     &TDataModuleKVS::dsProjS, "cdsProjS", "PROJS", "SELECT * FROM PROJS",
     "PROJSID I!,GUID S38,REGISTRATION T,SERVERIP S45,SERVERPUBLICIP S100,TCPPORT I,HTTPPORT I,BUSPORT "
     "I,BUSPORTIP4 I,RESTPORT I,LANHOST S100,LANPORT I,LANCON I,LANIPV4 I,WANHOST S100,WANPORT I,WANCON "
     "I,WANIPV4 I,PRESET1 S20,PRESET2 S20,PRESET3 S20,PRESET4 S20,PRESET5 S20,PRESET6 S20,PRESET7 "
     "S20,PRESET8 S20,SFEERGROEP0 S20,SFEERGROEP1 S20,SFEERGROEP2 S20,SFEERGROEP3 S20,SFEERGROEP4 "
     "S20,SFEERGROEP5 S20,SFEERGROEP6 S20,SFEERGROEP7 S20,SFEERGROEP8 S20,SFEERGROEP9 S20,SFEERGROEP10 "
     "S20,SFEERGROEP11 S20,SFEERGROEP12 S20,SFEERGROEP13 S20,SFEERGROEP14 S20,SFEERGROEP15 S20,UNAAM "
     "S75,USTRAAT S75,UNR S6,UPC S12,UGEMEENTE S50,ULAND S75,UTEL S15,UGSM S15,UEMAIL S256,INAAM "
     "S100,ISTRAAT S75,INR S6,IPC S12,IGEMEENTE S50,ITEL S30,IEMAIL S256,IIMAGE B,VERSIE I,TAAL S2",
     nullptr, nullptr, nullptr, nullptr, false, false},
    {&TDataModuleKVS::cdsCClients, &TDataModuleKVS::dspCClients, &TDataModuleKVS::fdqCClients,
     &TDataModuleKVS::dsCClients, "cdsCClients", "CONNECTEDCLIENTS", "SELECT * FROM CONNECTEDCLIENTS",
     "CCID I!,COMPUTERNAME S100,USERNAME S100,USERIP S45,LOGGEDIN T,LOGGEDOUT T", "indUSERIP=CCID;USERIP",
     "indUSERIP", nullptr, nullptr, false, false},
    {&TDataModuleKVS::cdsMemberState, nullptr, nullptr, nullptr, "cdsMemberState", nullptr, nullptr,
     "MemberID S20,State S255,DateTime T,Totaal F", nullptr, nullptr, nullptr, nullptr, false, false},
    {&TDataModuleKVS::cdsMemberStateClone, nullptr, nullptr, nullptr, "cdsMemberStateClone", nullptr, nullptr,
     "MemberID S20,State S255,DateTime T", nullptr, nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsBusMonitor, nullptr, nullptr, nullptr, "cdsBusMonitor", nullptr, nullptr,
     "Nr A,Date S20,Time S20,Aad I,Agr I,AName S50,AFct S20,Origin S15",
     "cdsBusMonitorIndex-ID=Nr/DC|cdsBusMonitorIndexID=Nr/C", "Nr", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsReadBusMonitor, nullptr, nullptr, nullptr, "cdsReadBusMonitor", nullptr, nullptr,
     "Nr A,Date S20,Time S20,Aad I,Agr I,AName S50,AFct S20,Origin S16", "cdsBusMonitorIndexID=Nr/C",
     "cdsBusMonitorIndexID", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsIClientDataMonitor, nullptr, nullptr, nullptr, "cdsIClientDataMonitor", nullptr,
     nullptr, "Nr A,Date S20,Time S20,Aad I,Agr I,AName S50,AFct S20,Origin S15", "cdsBusMonitorIndexID=Nr/C",
     "Nr", nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsReadOut, nullptr, nullptr, nullptr, "cdsReadOut", nullptr, nullptr,
     "LSB I,MSB I,LSB1 I,LSB2 I,OK S20,=Function I,=Group I,=Flank I,=AFct S20,=On_Off I", nullptr, nullptr,
     nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsMTSettings, nullptr, nullptr, nullptr, "cdsMTSettings", nullptr, nullptr,
     "ProjectName S20,Comfort1 S20,Comfort2 S20,Comfort3 S20,Comfort4 S20", nullptr, nullptr, nullptr,
     nullptr, false, false},
    {&TDataModuleKVS::cdsMTButFont, nullptr, nullptr, nullptr, "cdsMTButFont", nullptr, nullptr, "", nullptr,
     nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsMTSpeedButFont, nullptr, nullptr, nullptr, "cdsMTSpeedButFont", nullptr, nullptr, "",
     nullptr, nullptr, nullptr, nullptr, true, false},
    {&TDataModuleKVS::cdsMTCommButFont, nullptr, nullptr, nullptr, "cdsMTCommButFont", nullptr, nullptr, "",
     nullptr, nullptr, nullptr, nullptr, true, false},
}};

} // namespace

// Hands out a read-only view of the whole kLayouts table in declaration order, so a caller walking
// it meets each master dataset before any detail that names its data source: dsMembers is in the
// first entry, dsMTExport comes before cdsMTNav, and dsBuilding comes before cdsFloor, which comes
// before cdsRoom and then cdsFuseBox. The last ten entries have null provider, query, data source,
// table name and SQL, so code that walks the span must test those pointers before using them.
// Field lists are comma-separated "NAME TYPE" pairs. Index lists join "name=field;field/options"
// definitions with '|'.
std::span<const TDataSetLayout> DataModLayouts() {
    // The std::array converts implicitly to a span over all 61 elements. Because kLayouts has
    // static storage duration, the span stays valid for the whole run and callers may keep it.
    // Adding an entry means raising the 61 in the array type, or the initializer list no longer
    // fits and the build fails. Removing one without lowering the count leaves a trailing
    // value-initialized entry whose pointers are all null, and the span would still include it.
    return kLayouts;
}
