#pragma once

// Opening, saving and closing the datasets of the project data module, and
// the daily local files of the member state, the bus monitor and the client
// data monitor. Class-level operations only; every one runs on the
// user-interface thread against DataModuleKVS.

#include <QString>

#include <functional>

class TClientDataSet;
class TLocalQuery;

class TOpenDataSets {
public:
    TOpenDataSets() = delete;

    // --- generic steps ------------------------------------------------------
    // Failures are caught: they go to the diagnostic logger and the log list
    // ("TOpenDataSets: " + component name + " Fout bij Open: " ...), the
    // caller is not told.

    // (Re)opens TheDataSet from its provider; TheQuery (may be null) is closed
    // first so that a local provider reads the database afresh.
    static void OpenADataSet(TClientDataSet *TheDataSet, TLocalQuery *TheQuery);
    // Applies pending changes (the first rejected row stops the apply) and,
    // when TheQuery is given, re-reads the dataset, opening it if it was closed.
    static void SaveADataSet(TClientDataSet *TheDataSet, TLocalQuery *TheQuery);
    // Closes TheDataSet if open; unsent changes are dropped.
    static void CloseADataSet(TClientDataSet *TheDataSet);

    // --- members: also the member clones and the member-state file ----------
    // Raises the closed-dataset error when the members failed to open.
    static void MembersOpen();
    static void MembersSave(TLocalQuery *TheQuery);
    static void MembersClose();

    // --- the other project tables ---------------------------------------------
    // XOpen: OpenADataSet(cdsX, fdqX); XSave: SaveADataSet(cdsX, TheQuery);
    // XClose: CloseADataSet(cdsX). HFOOpen also clones cdsHFO into cdsTextDataSet.
    static void PasswdOpen();
    static void PasswdSave(TLocalQuery *TheQuery);
    static void PasswdClose();
    static void ToSyncOpen();
    static void ToSyncSave(TLocalQuery *TheQuery);
    static void ToSyncClose();
    static void ProjSOpen();
    static void ProjSSave(TLocalQuery *TheQuery);
    static void ProjSClose();
    static void VersieOpen();
    static void VersieSave(TLocalQuery *TheQuery);
    static void VersieClose();
    static void BuildingOpen();
    static void BuildingSave(TLocalQuery *TheQuery);
    static void BuildingClose();
    static void FloorOpen();
    static void FloorSave(TLocalQuery *TheQuery);
    static void FloorClose();
    static void RoomOpen();
    static void RoomSave(TLocalQuery *TheQuery);
    static void RoomClose();
    static void FuseBoxOpen();
    static void FuseBoxSave(TLocalQuery *TheQuery);
    static void FuseBoxClose();
    static void NavigationOpen();
    static void NavigationSave(TLocalQuery *TheQuery);
    static void NavigationClose();
    static void CClientsOpen();
    static void CClientsSave(TLocalQuery *TheQuery);
    static void CClientsClose();
    static void QTVOpen();
    static void QTVSave(TLocalQuery *TheQuery);
    static void QTVClose();
    static void GLW3HOpen();
    static void GLW3HSave(TLocalQuery *TheQuery);
    static void GLW3HClose();
    static void UZKOpen();
    static void UZKSave(TLocalQuery *TheQuery);
    static void UZKClose();
    static void MCXOpen();
    static void MCXSave(TLocalQuery *TheQuery);
    static void MCXClose();
    static void OYCOpen();
    static void OYCSave(TLocalQuery *TheQuery);
    static void OYCClose();
    static void JMBOpen();
    static void JMBSave(TLocalQuery *TheQuery);
    static void JMBClose();
    static void XAEOpen();
    static void XAESave(TLocalQuery *TheQuery);
    static void XAEClose();
    static void HEQOpen();
    static void HEQSave(TLocalQuery *TheQuery);
    static void HEQClose();
    static void HGBOpen();
    static void HGBSave(TLocalQuery *TheQuery);
    static void HGBClose();
    static void CRNOpen();
    static void CRNSave(TLocalQuery *TheQuery);
    static void CRNClose();
    static void CRWOpen();
    static void CRWSave(TLocalQuery *TheQuery);
    static void CRWClose();
    static void CUIOpen();
    static void CUISave(TLocalQuery *TheQuery);
    static void CUIClose();
    static void YIFOpen();
    static void YIFSave(TLocalQuery *TheQuery);
    static void YIFClose();
    static void PYXOpen();
    static void PYXSave(TLocalQuery *TheQuery);
    static void PYXClose();
    static void QTWOpen();
    static void QTWSave(TLocalQuery *TheQuery);
    static void QTWClose();
    static void UZ727Open();
    static void UZ727Save(TLocalQuery *TheQuery);
    static void UZ727Close();
    static void EWQOpen();
    static void EWQSave(TLocalQuery *TheQuery);
    static void EWQClose();
    static void ZO3Open();
    static void ZO3Save(TLocalQuery *TheQuery);
    static void ZO3Close();
    static void EXTMSGOpen();
    static void EXTMSGSave(TLocalQuery *TheQuery);
    static void EXTMSGClose();
    static void HFOOpen();
    static void HFOSave(TLocalQuery *TheQuery);
    static void HFOClose();
    static void InOldOpen();
    static void InOldSave(TLocalQuery *TheQuery);
    static void InOldClose();
    static void OldLogicOpen();
    static void OldLogicSave(TLocalQuery *TheQuery);
    static void OldLogicClose();
    static void OldRC5Open();
    static void OldRC5Save(TLocalQuery *TheQuery);
    static void OldRC5Close();
    static void OldDimOpen();
    static void OldDimSave(TLocalQuery *TheQuery);
    static void OldDimClose();
    static void ReactOpen();
    static void ReactSave(TLocalQuery *TheQuery);
    static void ReactClose();
    static void WOLActOpen();
    static void WOLActSave(TLocalQuery *TheQuery);
    static void WOLActClose();
    static void HEQDiffOpen();
    static void HEQDiffSave(TLocalQuery *TheQuery);
    static void HEQDiffClose();
    static void NuvoPlayersOpen();
    static void NuvoPlayersSave(TLocalQuery *TheQuery);
    static void NuvoPlayersClose();
    static void NuvoFavoritesOpen();
    static void NuvoFavoritesSave(TLocalQuery *TheQuery);
    static void NuvoFavoritesClose();
    static void UPNPOpen();
    static void UPNPSave(TLocalQuery *TheQuery);
    static void UPNPClose();
    static void MTExportOpen();
    static void MTExportSave(TLocalQuery *TheQuery);
    static void MTExportClose();
    static void MTNavOpen();
    static void MTNavSave(TLocalQuery *TheQuery);
    static void MTNavClose();
    static void MTButOpen();
    static void MTButSave(TLocalQuery *TheQuery);
    static void MTButClose();
    static void MTActOpen();
    static void MTActSave(TLocalQuery *TheQuery);
    static void MTActClose();
    static void MTReactOpen();
    static void MTReactSave(TLocalQuery *TheQuery);
    static void MTReactClose();
    static void MTAddMembersOpen();
    static void MTAddMembersSave(TLocalQuery *TheQuery);
    static void MTAddMembersClose();
    static void MTSpeedButOpen();
    static void MTSpeedButSave(TLocalQuery *TheQuery);
    static void MTSpeedButClose();
    static void MTSpeedActOpen();
    static void MTSpeedActSave(TLocalQuery *TheQuery);
    static void MTSpeedActClose();
    static void MTCommButOpen();
    static void MTCommButSave(TLocalQuery *TheQuery);
    static void MTCommButClose();
    static void MTCommActOpen();
    static void MTCommActSave(TLocalQuery *TheQuery);
    static void MTCommActClose();

    // --- daily files -----------------------------------------------------------
    // Database errors (a file that does not load) go to the log list; file
    // system errors reach the caller. The member state is handled only while
    // the local database is connected.
    static void MemberStateOpen();
    static void MemberStateSave();
    static void MemberStateClose();
    // Older bus-monitor files gain the Origin field when opened.
    static void BusMonitorOpen();
    static void BusMonitorSave();
    static void BusMonitorClose();
    static void IClientDataMonitorOpen();
    static void IClientDataMonitorSave();
    static void IClientDataMonitorClose();

    // Today's file of each daily dataset; empty for the member state while the
    // local database is not connected.
    static QString MemberStateFileName();
    static QString BusMonitorFileName();
    static QString IClientDataMonitorFileName();

    // Empties and opens, or creates, the read-out dataset.
    static void ReadOutOpen();

    // --- bulk operations ---------------------------------------------------------
    // Saves every project dataset (each re-read through its local query) and
    // daily file, closing each when Close is true. Does nothing without ProjDir.
    // A failed save is reported (log list and diagnostic log) and the others
    // go on; its dataset stays open, so its unsaved changes are kept.
    static void SaveAllXML(bool Close);
    // The touch-screen export group of the bulk save.
    static void SaveAll_MT_XML(bool Close);
    static void OpenAll_MT_XML();

private:
    // One step of the bulk save: save, and close (when Close) only if the save
    // reported no failure. dataSet names the step in the report.
    static void saveThenClose(const std::function<void()> &save, void (*close)(), bool Close,
                              const TClientDataSet *dataSet = nullptr);
};
