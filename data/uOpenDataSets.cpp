/*
 * Loads, saves and closes the datasets of the project data module that dm() returns, and keeps
 * three daily XML files plus an in-memory read-out dataset. Each per-table Open, Save and Close
 * method only passes its dataset, and for Open its matching local query, to one of three generic
 * steps; those steps catch and report every failure instead of raising it. Reporting goes through
 * reportStepFailure, which increases a counter shared across this file; saveThenClose compares
 * that counter before and after a save, so the bulk save closes a dataset only when nothing was
 * reported meanwhile. After cdsMembers is opened, or saved while it stays active, its clones are
 * taken again and the member-state file is rebuilt, so those calls have to follow every members
 * load. A step that fails is logged twice: to the diagnostic logger with the exception's class
 * name, and to the log list with its message.
 */
#include "uOpenDataSets.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DatabaseError.h"
#include "DiagnosticLogger.h"
#include "Exception.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "LocalConnection.h"
#include "LocalQuery.h"
#include "WholeFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Starts every text this file sends to the log list or the diagnostic logger, so the messages can
// be told apart from those of other units.
const QLatin1String Prefix("TOpenDataSets: ");

// A daily file smaller than this holds no usable data packet and is made anew.
constexpr qint64 MinimumDailyFileSize = 10;

// Field definitions of the bus-monitor file as the XML writer spells them: files
// written before the Origin field existed get it inserted after AFct.
const QByteArray OriginFieldDef(R"(<FIELD attrname="Origin" fieldtype="string" WIDTH="15"/>)");
// addOriginField matches these byte for byte. A file whose writer spelled the element in any other
// way, with other spacing, quotes or attribute order, gets no Origin field inserted.
const QByteArray AFctFieldDef(R"(<FIELD attrname="AFct" fieldtype="string" WIDTH="20"/>)");

// The per-table wrappers call this while building their arguments, which is outside the generic
// steps' try blocks, so a missing module is raised to their caller. Inside saveThenClose the save
// callable calls it within the try, so there the error is reported instead.
TDataModuleKVS &dm() {
    if (!DataModuleKVS)
        throw Exception(Prefix + QStringLiteral("DataModuleKVS does not exist"));
    return *DataModuleKVS;
}

// While dmCStuff is null the log-list text is dropped; the diagnostic logger calls next to it
// still receive their message.
void addLogList(const QString &text) {
    if (dmCStuff)
        dmCStuff->AddLogList(text);
}

// Failures reported so far; the bulk save compares it around each step to
// know whether the step's dataset may be closed.
int reportedFailures = 0;

// The report of the three generic steps: the class name to the diagnostic
// logger (with the error), the message to the log list.
void reportStepFailure(const TClientDataSet *dataSet, const QString &phrase, const std::exception &E) {
    // The counter goes up before anything is logged, so saveThenClose sees the failure even if
    // logging itself throws.
    ++reportedFailures;
    // A null dataset gives an empty name, so the text is Prefix followed directly by the phrase,
    // for example "TOpenDataSets:  Fout bij Save: ".
    const QString text = Prefix + (dataSet ? dataSet->objectName() : QString()) + phrase;
    // The logger line ends with the exception's class name and also receives the exception itself.
    // The log-list line below ends with the message instead.
    CodeLog().SendException(text + exceptionClassName(E), E);
    addLogList(text + exceptionMessage(E));
}

// For throws that are not std::exception, an Exception reading "Unknown error" stands in. Because
// this delegates to the overload above, the counter still rises exactly once.
void reportStepFailure(const TClientDataSet *dataSet, const QString &phrase) {
    const Exception unknown(QStringLiteral("Unknown error"));
    reportStepFailure(dataSet, phrase, unknown);
}

// Throwing inside the caller's try turns a null dataset into a reported "Missing dataset" failure
// rather than a null dereference.
void checkDataSet(const TClientDataSet *dataSet) {
    if (!dataSet)
        throw EDatabaseError(QStringLiteral("Missing dataset"));
}

// False when the module has no local connection component or when that connection is down. The
// member-state file is read, written and closed only while this is true.
bool localConnected() {
    const TLocalConnection *connection = dm().fdcLocal;
    return connection && connection->Connected();
}

// Either '/' or the native separator counts as a trailing delimiter, so "proj/" stays as it is and
// "proj" becomes "proj" plus the native separator.
QString includeTrailingPathDelimiter(const QString &path) {
    if (path.endsWith(u'/') || path.endsWith(QDir::separator()))
        return path;
    return path + QDir::separator();
}

// Today's file of a daily dataset: in its own folder when the project is the
// home server's data folder, in the project folder otherwise.
QString dailyFileName(const QString TdmTheLocations::*qmsFolder, const QString &baseName) {
    // The name is the base name, then the current date as year-month-day, then ".xml", so each
    // calendar day gets its own file. A dataset opened before midnight keeps the earlier day's
    // name until it is opened again, because the name is fixed at open.
    const QString fileName =
        baseName + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xml");
    // Without a locations module the bare file name is returned, so it resolves against the
    // process's working directory.
    if (!dmTheLocations)
        return fileName;
    // The folder member is joined to the name with no delimiter added, unlike ProjDir below, so
    // that folder value must already end with a separator.
    if (dmTheLocations->ProjDir == dmTheLocations->TheQMS_DataFolder)
        return dmTheLocations->*qmsFolder + fileName;
    return includeTrailingPathDelimiter(dmTheLocations->ProjDir) + fileName;
}

// A missing file, or one under 10 bytes, is replaced with an empty dataset. A file of 10 bytes or
// more is kept even if its content cannot be loaded.
bool needsNewFile(const QString &fileName) {
    const QFileInfo info(fileName);
    return !info.exists() || info.size() < MinimumDailyFileSize;
}

// Inserts the Origin field definition after every AFct definition unless the
// file has it already. Works on the bytes, so whatever encoding the file has
// stays as it was. The file is written back whole in either case.
void addOriginField(const QString &fileName) {
    QFile in(fileName);
    // Each failure raises an Exception whose second argument names the kind of error: open, read
    // or create.
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, in.errorString()),
                        QStringLiteral("EFOpenError"));
    QByteArray text = in.readAll();
    // readAll may return partial data when the read fails, so the error is checked before anything
    // is written back. Without this check a truncated copy could replace the file.
    if (in.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, in.errorString()),
                        QStringLiteral("EReadError"));
    in.close();

    // The contains test makes the insertion happen only once: a file that already has the Origin
    // definition anywhere is left as it is. If the AFct definition is absent, replace changes
    // nothing and the same bytes are written back.
    if (!text.contains(OriginFieldDef))
        text.replace(AFctFieldDef, AFctFieldDef + OriginFieldDef);

    // Replaced in one step, so a failed write leaves the previous file whole.
    QString error;
    // Any result other than Done raises, carrying the error text that Replace filled in.
    if (TWholeFile::Replace(fileName, text, &error) != TWholeFile::Done)
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error),
                        QStringLiteral("EFCreateError"));
}

// Runs work with the dataset's data-change notifications held back; they are
// released (one notification) also when the work fails.
template <typename Work> void withControlsDisabled(TClientDataSet &dataSet, Work work) {
    dataSet.DisableControls();
    try {
        work();
    } catch (...) {
        dataSet.EnableControls();
        throw;
    }
    // Reached only when work returned normally; the catch above has already re-enabled controls on
    // the failing path, so the Disable and Enable calls stay paired.
    dataSet.EnableControls();
}

// Called after cdsMembers is opened, and after each members save that leaves it active. A save
// that is given a query closes and reopens the members, so the four clones are taken again each
// time.
void cloneMembers() {
    TDataModuleKVS &d = dm();
    for (TClientDataSet *clone : {d.cdsInsertData, d.cdsGetMemberData, d.cdsMTLookup1, d.cdsIncoming})
        clone->CloneCursor(d.cdsMembers, true);
}

} // namespace

// ---------------------------------------------------------------------------
// Generic steps

void TOpenDataSets::OpenADataSet(TClientDataSet *TheDataSet, TLocalQuery *TheQuery) {
    // Closing the dataset, and its query when one is given, makes every call a full reload, even
    // when the dataset was already open.
    try {
        checkDataSet(TheDataSet);
        TheDataSet->Close();
        if (TheQuery)
            TheQuery->Close();
        // The filter is switched off so that the reopened dataset shows all of its rows.
        TheDataSet->SetFiltered(false);
        TheDataSet->Open();
        // Change logging is switched on so that edits collect in the change log. SaveADataSet
        // reads its ChangeCount and applies it.
        TheDataSet->SetLogChanges(true);
        TheDataSet->SetPacketRecords(-1);
    } catch (const std::exception &E) {
        // No error leaves this method; it is counted and logged, and the dataset may be left
        // closed. Callers such as MembersOpen must check Active themselves.
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Open: "), E);
    } catch (...) {
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Open: "));
    }
}

// Applies the change log, then optionally reads everything back. Without a query the dataset stays
// exactly as it was after the apply.
void TOpenDataSets::SaveADataSet(TClientDataSet *TheDataSet, TLocalQuery *TheQuery) {
    try {
        checkDataSet(TheDataSet);
        // A result from ApplyUpdates(0) above zero is treated as refused rows. For example, 5
        // changes with 3 refused that stay logged are reported as "3 change(s) refused", and the
        // read-back is skipped. An inactive dataset or an empty log skips the apply.
        if (TheDataSet->Active() && TheDataSet->ChangeCount() > 0 && TheDataSet->ApplyUpdates(0) > 0) {
            // Refused rows stay in the change log; reading back would drop them.
            throw EDatabaseError(QStringLiteral("%1 change(s) refused").arg(TheDataSet->ChangeCount()));
        }
        // Read back the keys the database generated and what others changed.
        if (TheQuery) {
            // This runs even when the dataset was inactive, so a save that is given a query also
            // opens a closed dataset.
            TheQuery->Close();
            TheDataSet->Close();
            TheDataSet->Open();
        }
    } catch (const std::exception &E) {
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Save: "), E);
    } catch (...) {
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Save: "));
    }
}

// An inactive dataset is left alone; a Close failure is counted and reported like the others.
void TOpenDataSets::CloseADataSet(TClientDataSet *TheDataSet) {
    try {
        checkDataSet(TheDataSet);
        if (TheDataSet->Active())
            TheDataSet->Close();
    } catch (const std::exception &E) {
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Close: "), E);
    } catch (...) {
        reportStepFailure(TheDataSet, QStringLiteral(" Fout bij Close: "));
    }
}

// ---------------------------------------------------------------------------
// Members

void TOpenDataSets::MembersOpen() {
    OpenADataSet(dm().cdsMembers, dm().fdqMembers);
    // A failed open leaves the members closed: cloning then raises to the caller.
    cloneMembers();
    // Rebuilds the state rows from the members that were just loaded. MemberStateOpen returns at
    // once when there is no local connection.
    MemberStateOpen();
}

// A failed save is reported inside SaveADataSet. Clones and state are retaken only if the members
// are still active, which they are after a save without a query or after a read-back that
// succeeded.
void TOpenDataSets::MembersSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMembers, TheQuery);
    if (dm().cdsMembers->Active()) {
        cloneMembers();
        MemberStateOpen();
    }
}

void TOpenDataSets::MembersClose() {
    // The clones that cloneMembers made are not closed here.
    CloseADataSet(dm().cdsMembers);
}

void TOpenDataSets::HFOOpen() {
    OpenADataSet(dm().cdsHFO, dm().fdqHFO);
    // As in MembersOpen, a failed open leaves cdsHFO closed and this clone call raises to the
    // caller.
    dm().cdsTextDataSet->CloneCursor(dm().cdsHFO, true);
    CodeLog().Send(QStringLiteral("DataModuleKVS.cdsTextDataSet.CloneCursor"));
}

// ---------------------------------------------------------------------------
// Project tables

void TOpenDataSets::PasswdOpen() {
    // Each project-table triple from here on passes its module dataset and matching local query to
    // the generic steps. Save takes the query from its caller, so passing null applies the changes
    // without reading them back.
    OpenADataSet(dm().cdsPasswd, dm().fdqPasswd);
}

void TOpenDataSets::PasswdSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsPasswd, TheQuery);
}

void TOpenDataSets::PasswdClose() {
    CloseADataSet(dm().cdsPasswd);
}

void TOpenDataSets::ToSyncOpen() {
    OpenADataSet(dm().cdsToSync, dm().fdqToSync);
}

void TOpenDataSets::ToSyncSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsToSync, TheQuery);
}

void TOpenDataSets::ToSyncClose() {
    CloseADataSet(dm().cdsToSync);
}

void TOpenDataSets::ProjSOpen() {
    OpenADataSet(dm().cdsProjS, dm().fdqProjS);
}

void TOpenDataSets::ProjSSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsProjS, TheQuery);
}

void TOpenDataSets::ProjSClose() {
    CloseADataSet(dm().cdsProjS);
}

void TOpenDataSets::VersieOpen() {
    OpenADataSet(dm().cdsVersie, dm().fdqVersie);
}

void TOpenDataSets::VersieSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsVersie, TheQuery);
}

void TOpenDataSets::VersieClose() {
    CloseADataSet(dm().cdsVersie);
}

void TOpenDataSets::BuildingOpen() {
    OpenADataSet(dm().cdsBuilding, dm().fdqBuilding);
}

void TOpenDataSets::BuildingSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsBuilding, TheQuery);
}

void TOpenDataSets::BuildingClose() {
    CloseADataSet(dm().cdsBuilding);
}

void TOpenDataSets::FloorOpen() {
    OpenADataSet(dm().cdsFloor, dm().fdqFloor);
}

void TOpenDataSets::FloorSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsFloor, TheQuery);
}

void TOpenDataSets::FloorClose() {
    CloseADataSet(dm().cdsFloor);
}

void TOpenDataSets::RoomOpen() {
    OpenADataSet(dm().cdsRoom, dm().fdqRoom);
}

void TOpenDataSets::RoomSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsRoom, TheQuery);
}

void TOpenDataSets::RoomClose() {
    CloseADataSet(dm().cdsRoom);
}

void TOpenDataSets::FuseBoxOpen() {
    OpenADataSet(dm().cdsFuseBox, dm().fdqFuseBox);
}

void TOpenDataSets::FuseBoxSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsFuseBox, TheQuery);
}

void TOpenDataSets::FuseBoxClose() {
    CloseADataSet(dm().cdsFuseBox);
}

void TOpenDataSets::NavigationOpen() {
    OpenADataSet(dm().cdsNavigation, dm().fdqNavigation);
}

void TOpenDataSets::NavigationSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsNavigation, TheQuery);
}

void TOpenDataSets::NavigationClose() {
    CloseADataSet(dm().cdsNavigation);
}

void TOpenDataSets::CClientsOpen() {
    OpenADataSet(dm().cdsCClients, dm().fdqCClients);
}

void TOpenDataSets::CClientsSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsCClients, TheQuery);
}

void TOpenDataSets::CClientsClose() {
    CloseADataSet(dm().cdsCClients);
}

void TOpenDataSets::QTVOpen() {
    OpenADataSet(dm().cdsQTV, dm().fdqQTV);
}

void TOpenDataSets::QTVSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsQTV, TheQuery);
}

void TOpenDataSets::QTVClose() {
    CloseADataSet(dm().cdsQTV);
}

void TOpenDataSets::GLW3HOpen() {
    OpenADataSet(dm().cdsGlw3h, dm().fdqGlw3h);
}

void TOpenDataSets::GLW3HSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsGlw3h, TheQuery);
}

void TOpenDataSets::GLW3HClose() {
    CloseADataSet(dm().cdsGlw3h);
}

void TOpenDataSets::UZKOpen() {
    OpenADataSet(dm().cdsUZK, dm().fdqUZK);
}

void TOpenDataSets::UZKSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsUZK, TheQuery);
}

void TOpenDataSets::UZKClose() {
    CloseADataSet(dm().cdsUZK);
}

void TOpenDataSets::MCXOpen() {
    OpenADataSet(dm().cdsMCX, dm().fdqMCX);
}

void TOpenDataSets::MCXSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMCX, TheQuery);
}

void TOpenDataSets::MCXClose() {
    CloseADataSet(dm().cdsMCX);
}

void TOpenDataSets::OYCOpen() {
    OpenADataSet(dm().cdsOYC, dm().fdqOYC);
}

void TOpenDataSets::OYCSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsOYC, TheQuery);
}

void TOpenDataSets::OYCClose() {
    CloseADataSet(dm().cdsOYC);
}

void TOpenDataSets::JMBOpen() {
    OpenADataSet(dm().cdsJMB, dm().fdqJMB);
}

void TOpenDataSets::JMBSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsJMB, TheQuery);
}

void TOpenDataSets::JMBClose() {
    CloseADataSet(dm().cdsJMB);
}

void TOpenDataSets::XAEOpen() {
    OpenADataSet(dm().cdsXAE, dm().fdqXAE);
}

void TOpenDataSets::XAESave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsXAE, TheQuery);
}

void TOpenDataSets::XAEClose() {
    CloseADataSet(dm().cdsXAE);
}

void TOpenDataSets::HEQOpen() {
    OpenADataSet(dm().cdsHEQ, dm().fdqHEQ);
}

void TOpenDataSets::HEQSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsHEQ, TheQuery);
}

void TOpenDataSets::HEQClose() {
    CloseADataSet(dm().cdsHEQ);
}

void TOpenDataSets::HGBOpen() {
    OpenADataSet(dm().cdsHGB, dm().fdqHGB);
}

void TOpenDataSets::HGBSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsHGB, TheQuery);
}

void TOpenDataSets::HGBClose() {
    CloseADataSet(dm().cdsHGB);
}

void TOpenDataSets::CRNOpen() {
    OpenADataSet(dm().cdsCRN, dm().fdqCRN);
}

void TOpenDataSets::CRNSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsCRN, TheQuery);
}

void TOpenDataSets::CRNClose() {
    CloseADataSet(dm().cdsCRN);
}

void TOpenDataSets::CRWOpen() {
    OpenADataSet(dm().cdsCRW, dm().fdqCRW);
}

void TOpenDataSets::CRWSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsCRW, TheQuery);
}

void TOpenDataSets::CRWClose() {
    CloseADataSet(dm().cdsCRW);
}

void TOpenDataSets::CUIOpen() {
    OpenADataSet(dm().cdsCUI, dm().fdqCUI);
}

void TOpenDataSets::CUISave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsCUI, TheQuery);
}

void TOpenDataSets::CUIClose() {
    CloseADataSet(dm().cdsCUI);
}

void TOpenDataSets::YIFOpen() {
    OpenADataSet(dm().cdsYIF, dm().fdqYIF);
}

void TOpenDataSets::YIFSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsYIF, TheQuery);
}

void TOpenDataSets::YIFClose() {
    CloseADataSet(dm().cdsYIF);
}

void TOpenDataSets::PYXOpen() {
    OpenADataSet(dm().cdsPYX, dm().fdqPYX);
}

void TOpenDataSets::PYXSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsPYX, TheQuery);
}

void TOpenDataSets::PYXClose() {
    CloseADataSet(dm().cdsPYX);
}

void TOpenDataSets::QTWOpen() {
    OpenADataSet(dm().cdsQTW, dm().fdqQTW);
}

void TOpenDataSets::QTWSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsQTW, TheQuery);
}

void TOpenDataSets::QTWClose() {
    CloseADataSet(dm().cdsQTW);
}

void TOpenDataSets::UZ727Open() {
    OpenADataSet(dm().cdsUZ727, dm().fdqUZ727);
}

void TOpenDataSets::UZ727Save(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsUZ727, TheQuery);
}

void TOpenDataSets::UZ727Close() {
    CloseADataSet(dm().cdsUZ727);
}

void TOpenDataSets::EWQOpen() {
    OpenADataSet(dm().cdsEWQ, dm().fdqEWQ);
}

void TOpenDataSets::EWQSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsEWQ, TheQuery);
}

void TOpenDataSets::EWQClose() {
    CloseADataSet(dm().cdsEWQ);
}

void TOpenDataSets::ZO3Open() {
    OpenADataSet(dm().cdsZO3, dm().fdqZO3);
}

void TOpenDataSets::ZO3Save(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsZO3, TheQuery);
}

void TOpenDataSets::ZO3Close() {
    CloseADataSet(dm().cdsZO3);
}

void TOpenDataSets::EXTMSGOpen() {
    OpenADataSet(dm().cdsEXTMSG, dm().fdqEXTMSG);
}

void TOpenDataSets::EXTMSGSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsEXTMSG, TheQuery);
}

void TOpenDataSets::EXTMSGClose() {
    CloseADataSet(dm().cdsEXTMSG);
}

// Unlike MembersSave, this does not take the cdsTextDataSet clone again after the read-back.
void TOpenDataSets::HFOSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsHFO, TheQuery);
}

void TOpenDataSets::HFOClose() {
    CloseADataSet(dm().cdsHFO);
}

void TOpenDataSets::InOldOpen() {
    OpenADataSet(dm().cdsInOld, dm().fdqInOld);
}

void TOpenDataSets::InOldSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsInOld, TheQuery);
}

void TOpenDataSets::InOldClose() {
    CloseADataSet(dm().cdsInOld);
}

void TOpenDataSets::OldLogicOpen() {
    OpenADataSet(dm().cdsOldLogic, dm().fdqOldLogic);
}

void TOpenDataSets::OldLogicSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsOldLogic, TheQuery);
}

void TOpenDataSets::OldLogicClose() {
    CloseADataSet(dm().cdsOldLogic);
}

void TOpenDataSets::OldRC5Open() {
    OpenADataSet(dm().cdsOldRC5, dm().fdqOldRC5);
}

void TOpenDataSets::OldRC5Save(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsOldRC5, TheQuery);
}

void TOpenDataSets::OldRC5Close() {
    CloseADataSet(dm().cdsOldRC5);
}

void TOpenDataSets::OldDimOpen() {
    OpenADataSet(dm().cdsOldDim, dm().fdqOldDim);
}

void TOpenDataSets::OldDimSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsOldDim, TheQuery);
}

void TOpenDataSets::OldDimClose() {
    CloseADataSet(dm().cdsOldDim);
}

void TOpenDataSets::ReactOpen() {
    OpenADataSet(dm().cdsReact, dm().fdqReact);
}

void TOpenDataSets::ReactSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsReact, TheQuery);
}

void TOpenDataSets::ReactClose() {
    CloseADataSet(dm().cdsReact);
}

void TOpenDataSets::WOLActOpen() {
    OpenADataSet(dm().cdsWOLAct, dm().fdqWOLAct);
}

void TOpenDataSets::WOLActSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsWOLAct, TheQuery);
}

void TOpenDataSets::WOLActClose() {
    CloseADataSet(dm().cdsWOLAct);
}

void TOpenDataSets::HEQDiffOpen() {
    OpenADataSet(dm().cdsHEQDiff, dm().fdqHEQDiff);
}

void TOpenDataSets::HEQDiffSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsHEQDiff, TheQuery);
}

void TOpenDataSets::HEQDiffClose() {
    CloseADataSet(dm().cdsHEQDiff);
}

void TOpenDataSets::NuvoPlayersOpen() {
    OpenADataSet(dm().cdsNuvoPlayers, dm().fdqNuvoPlayers);
}

void TOpenDataSets::NuvoPlayersSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsNuvoPlayers, TheQuery);
}

void TOpenDataSets::NuvoPlayersClose() {
    CloseADataSet(dm().cdsNuvoPlayers);
}

void TOpenDataSets::NuvoFavoritesOpen() {
    OpenADataSet(dm().cdsNuvoFavorites, dm().fdqNuvoFavorites);
}

void TOpenDataSets::NuvoFavoritesSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsNuvoFavorites, TheQuery);
}

void TOpenDataSets::NuvoFavoritesClose() {
    CloseADataSet(dm().cdsNuvoFavorites);
}

void TOpenDataSets::UPNPOpen() {
    OpenADataSet(dm().cdsUPNP, dm().fdqUPNP);
}

void TOpenDataSets::UPNPSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsUPNP, TheQuery);
}

void TOpenDataSets::UPNPClose() {
    CloseADataSet(dm().cdsUPNP);
}

void TOpenDataSets::MTExportOpen() {
    OpenADataSet(dm().cdsMTExport, dm().fdqMTExport);
}

void TOpenDataSets::MTExportSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTExport, TheQuery);
}

void TOpenDataSets::MTExportClose() {
    CloseADataSet(dm().cdsMTExport);
}

void TOpenDataSets::MTNavOpen() {
    OpenADataSet(dm().cdsMTNav, dm().fdqMTNav);
}

void TOpenDataSets::MTNavSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTNav, TheQuery);
}

void TOpenDataSets::MTNavClose() {
    CloseADataSet(dm().cdsMTNav);
}

void TOpenDataSets::MTButOpen() {
    OpenADataSet(dm().cdsMTBut, dm().fdqMTBut);
}

void TOpenDataSets::MTButSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTBut, TheQuery);
}

void TOpenDataSets::MTButClose() {
    CloseADataSet(dm().cdsMTBut);
}

void TOpenDataSets::MTActOpen() {
    OpenADataSet(dm().cdsMTAct, dm().fdqMTAct);
}

void TOpenDataSets::MTActSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTAct, TheQuery);
}

void TOpenDataSets::MTActClose() {
    CloseADataSet(dm().cdsMTAct);
}

void TOpenDataSets::MTReactOpen() {
    OpenADataSet(dm().cdsMTReact, dm().fdqMTReact);
}

void TOpenDataSets::MTReactSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTReact, TheQuery);
}

void TOpenDataSets::MTReactClose() {
    CloseADataSet(dm().cdsMTReact);
}

void TOpenDataSets::MTAddMembersOpen() {
    OpenADataSet(dm().cdsMTAddMembers, dm().fdqMTAddMembers);
}

void TOpenDataSets::MTAddMembersSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTAddMembers, TheQuery);
}

void TOpenDataSets::MTAddMembersClose() {
    CloseADataSet(dm().cdsMTAddMembers);
}

void TOpenDataSets::MTSpeedButOpen() {
    OpenADataSet(dm().cdsMTSpeedBut, dm().fdqMTSpeedBut);
}

void TOpenDataSets::MTSpeedButSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTSpeedBut, TheQuery);
}

void TOpenDataSets::MTSpeedButClose() {
    CloseADataSet(dm().cdsMTSpeedBut);
}

void TOpenDataSets::MTSpeedActOpen() {
    OpenADataSet(dm().cdsMTSpeedAct, dm().fdqMTSpeedAct);
}

void TOpenDataSets::MTSpeedActSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTSpeedAct, TheQuery);
}

void TOpenDataSets::MTSpeedActClose() {
    CloseADataSet(dm().cdsMTSpeedAct);
}

void TOpenDataSets::MTCommButOpen() {
    OpenADataSet(dm().cdsMTCommBut, dm().fdqMTCommBut);
}

void TOpenDataSets::MTCommButSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTCommBut, TheQuery);
}

void TOpenDataSets::MTCommButClose() {
    CloseADataSet(dm().cdsMTCommBut);
}

void TOpenDataSets::MTCommActOpen() {
    OpenADataSet(dm().cdsMTCommAct, dm().fdqMTCommAct);
}

void TOpenDataSets::MTCommActSave(TLocalQuery *TheQuery) {
    SaveADataSet(dm().cdsMTCommAct, TheQuery);
}

void TOpenDataSets::MTCommActClose() {
    CloseADataSet(dm().cdsMTCommAct);
}

// ---------------------------------------------------------------------------
// Daily files

QString TOpenDataSets::MemberStateFileName() {
    // An empty name means there is no member-state file while the local connection is down.
    if (!localConnected())
        return QString();
    return dailyFileName(&TdmTheLocations::TheQMS_MemberStateFolder, QStringLiteral("MemberState"));
}

QString TOpenDataSets::BusMonitorFileName() {
    return dailyFileName(&TdmTheLocations::TheQMS_BusMonFolder, QStringLiteral("BusMonitor"));
}

QString TOpenDataSets::IClientDataMonitorFileName() {
    return dailyFileName(&TdmTheLocations::TheQMS_IClientDataMonitorFolder,
                         QStringLiteral("IClientDataMonitor"));
}

// Returns without touching the dataset when there is no local connection, so an earlier state file
// stays as it was.
void TOpenDataSets::MemberStateOpen() {
    if (!localConnected())
        return;
    const QString fileName = MemberStateFileName();
    TDataModuleKVS &d = dm();
    TClientDataSet &state = *d.cdsMemberState;
    try {
        // The dataset is closed before its file name is set, so each open binds it to today's
        // file.
        state.Close();
        state.SetFileName(fileName);
        // For a new file, an empty dataset is created from its field definitions and saved first,
        // so the Open below has a file to load.
        if (needsNewFile(fileName)) {
            state.CreateDataSet();
            state.SaveToFile();
        }
        state.Open();
        // With change logging off, the posted rows exist only in memory until MemberStateSave
        // writes the whole dataset to the file.
        state.SetLogChanges(false);

        // Every member from the members' current row on gets a fresh state row;
        // rows of members that no longer exist stay.
        state.First();
        TClientDataSet &members = *d.cdsMembers;
        if (members.Active()) {
            // One data-change notification at the end instead of one per member.
            withControlsDisabled(members, [&] {
                // All state rows written in one pass get the same timestamp.
                const QDateTime now = QDateTime::currentDateTime();
                // The loop leaves cdsMembers positioned at its end; the cursor is not moved back
                // to where it was.
                while (!members.Eof()) {
                    const QString memberID = members.FieldByName(QStringLiteral("MemberID"))->AsString();
                    // A member that already has a row is overwritten, otherwise a row is appended.
                    // For example, with members M1 and M2 and state rows for M1 and M9, M1 is
                    // edited, M2 is appended and M9 stays unchanged. The new values are State
                    // empty, DateTime now and Totaal 0.
                    if (state.Locate(QStringLiteral("MemberId"), memberID))
                        state.Edit();
                    else
                        state.Append();
                    state.FieldByName(QStringLiteral("MemberID"))->SetAsString(memberID);
                    state.FieldByName(QStringLiteral("State"))->SetAsString(QString());
                    state.FieldByName(QStringLiteral("DateTime"))->SetAsDateTime(now);
                    state.FieldByName(QStringLiteral("Totaal"))->SetAsFloat(0);
                    state.Post();
                    members.Next();
                }
            });
        }
    } catch (const EDatabaseError &E) {
        // Only EDatabaseError is caught and logged here; any other exception leaves the method,
        // with member controls already re-enabled by withControlsDisabled.
        const QString text = Prefix + fileName + QStringLiteral(" Fout bij openen: ") + E.message();
        addLogList(text);
        CodeLog().Send(text);
    }
}

// Writes the whole dataset to today's file. It does nothing when there is no local connection or
// when the dataset is closed.
void TOpenDataSets::MemberStateSave() {
    if (localConnected() && dm().cdsMemberState->Active())
        dm().cdsMemberState->SaveToFile();
}

void TOpenDataSets::MemberStateClose() {
    // Going through CloseADataSet means a close failure is counted and reported.
    if (localConnected())
        CloseADataSet(dm().cdsMemberState);
}

void TOpenDataSets::BusMonitorOpen() {
    // The name is taken before the try, so the error text below can name the file.
    const QString fileName = BusMonitorFileName();
    TClientDataSet &monitor = *dm().cdsBusMonitor;
    try {
        monitor.Close();
        monitor.SetFileName(fileName);
        if (needsNewFile(fileName)) {
            monitor.CreateDataSet();
            monitor.SaveToFile();
            // Closed after creation so that the Open below loads the dataset from the bytes that
            // addOriginField has rewritten.
            monitor.Close();
        }
        // This runs on every open, including for existing files, which gives files written without
        // Origin that field in place.
        addOriginField(fileName);
        monitor.Open();
        monitor.SetLogChanges(false);
    } catch (const EDatabaseError &E) {
        const QString text = Prefix + fileName + QStringLiteral(" Fout bij openen: ");
        addLogList(text + E.message());
        // Unlike MemberStateOpen, the exception itself is passed to the diagnostic logger together
        // with the text.
        CodeLog().SendException(text, E);
    }
}

void TOpenDataSets::BusMonitorSave() {
    if (dm().cdsBusMonitor->Active())
        dm().cdsBusMonitor->SaveToFile();
}

void TOpenDataSets::BusMonitorClose() {
    CloseADataSet(dm().cdsBusMonitor);
}

// Same sequence as BusMonitorOpen, but with no Origin step and no close between creating and
// opening the file.
void TOpenDataSets::IClientDataMonitorOpen() {
    const QString fileName = IClientDataMonitorFileName();
    TClientDataSet &monitor = *dm().cdsIClientDataMonitor;
    try {
        monitor.Close();
        monitor.SetFileName(fileName);
        if (needsNewFile(fileName)) {
            monitor.CreateDataSet();
            monitor.SaveToFile();
        }
        monitor.Open();
        monitor.SetLogChanges(false);
    } catch (const EDatabaseError &E) {
        const QString text = Prefix + fileName + QStringLiteral(" Fout bij openen: ");
        addLogList(text + E.message());
        CodeLog().SendException(text, E);
    }
}

void TOpenDataSets::IClientDataMonitorSave() {
    if (dm().cdsIClientDataMonitor->Active())
        dm().cdsIClientDataMonitor->SaveToFile();
}

void TOpenDataSets::IClientDataMonitorClose() {
    CloseADataSet(dm().cdsIClientDataMonitor);
}

// ---------------------------------------------------------------------------
// Read-out

void TOpenDataSets::ReadOutOpen() {
    TClientDataSet &readOut = *dm().cdsReadOut;
    if (readOut.Active()) {
        // Emptied with controls held back, so the empty result is announced once. Whether the
        // dataset was active or not, it ends up empty.
        withControlsDisabled(readOut, [&] { readOut.EmptyDataSet(); });
        readOut.Open();
    } else {
        // An inactive read-out dataset has no file; it is created empty from its field
        // definitions.
        readOut.CreateDataSet();
    }
}

// ---------------------------------------------------------------------------
// Bulk operations

void TOpenDataSets::SaveAllXML(bool Close) {
    // Without a project folder nothing is saved or closed at all.
    if (!dmTheLocations || dmTheLocations->ProjDir.isEmpty())
        return;
    TDataModuleKVS &d = dm();
    // One table's save, which takes its query, and its close; the query is passed so every table's
    // changes are read back after they are applied.
    struct Step {
        void (*save)(TLocalQuery *);
        void (*close)();
        TLocalQuery *query;
    };
    // The members come last, after all their detail tables.
    const Step steps[] = {
        {PasswdSave, PasswdClose, d.fdqPasswd},
        {ToSyncSave, ToSyncClose, d.fdqToSync},
        {ProjSSave, ProjSClose, d.fdqProjS},
        {VersieSave, VersieClose, d.fdqVersie},
        {BuildingSave, BuildingClose, d.fdqBuilding},
        {FloorSave, FloorClose, d.fdqFloor},
        {RoomSave, RoomClose, d.fdqRoom},
        {FuseBoxSave, FuseBoxClose, d.fdqFuseBox},
        {NavigationSave, NavigationClose, d.fdqNavigation},
        {CClientsSave, CClientsClose, d.fdqCClients},
        {QTVSave, QTVClose, d.fdqQTV},
        {GLW3HSave, GLW3HClose, d.fdqGlw3h},
        {UZKSave, UZKClose, d.fdqUZK},
        {MCXSave, MCXClose, d.fdqMCX},
        {OYCSave, OYCClose, d.fdqOYC},
        {JMBSave, JMBClose, d.fdqJMB},
        {XAESave, XAEClose, d.fdqXAE},
        {HEQSave, HEQClose, d.fdqHEQ},
        {HGBSave, HGBClose, d.fdqHGB},
        {CRNSave, CRNClose, d.fdqCRN},
        {CRWSave, CRWClose, d.fdqCRW},
        {CUISave, CUIClose, d.fdqCUI},
        {YIFSave, YIFClose, d.fdqYIF},
        {PYXSave, PYXClose, d.fdqPYX},
        {QTWSave, QTWClose, d.fdqQTW},
        {UZ727Save, UZ727Close, d.fdqUZ727},
        {EWQSave, EWQClose, d.fdqEWQ},
        {ZO3Save, ZO3Close, d.fdqZO3},
        {EXTMSGSave, EXTMSGClose, d.fdqEXTMSG},
        {HFOSave, HFOClose, d.fdqHFO},
        {InOldSave, InOldClose, d.fdqInOld},
        {OldLogicSave, OldLogicClose, d.fdqOldLogic},
        {OldRC5Save, OldRC5Close, d.fdqOldRC5},
        {OldDimSave, OldDimClose, d.fdqOldDim},
        {WOLActSave, WOLActClose, d.fdqWOLAct},
        {HEQDiffSave, HEQDiffClose, d.fdqHEQDiff},
        {NuvoPlayersSave, NuvoPlayersClose, d.fdqNuvoPlayers},
        {NuvoFavoritesSave, NuvoFavoritesClose, d.fdqNuvoFavorites},
        {UPNPSave, UPNPClose, d.fdqUPNP},
    };
    // SaveADataSet catches its own errors, and its report raises the shared counter, so
    // saveThenClose sees the failure and leaves that table open. For example, with the counter at
    // 2, a refused change in Room raises it to 3 and cdsRoom is not closed.
    for (const Step &step : steps)
        saveThenClose([&] { step.save(step.query); }, step.close, Close);
    // The navigation tables are saved after the project tables and before the members.
    SaveAll_MT_XML(Close);
    // Failures from retaking the clones or rebuilding the state inside MembersSave raise past its
    // own catch. They are reported here under the cdsMembers name.
    saveThenClose([&] { MembersSave(d.fdqMembers); }, MembersClose, Close, d.cdsMembers);

    // SaveToFile errors from the daily files are not caught in their save methods, so they are
    // reported here under the dataset's name.
    saveThenClose(BusMonitorSave, BusMonitorClose, Close, d.cdsBusMonitor);
    // This runs after MembersSave, which may already have rebuilt the state rows, so the file gets
    // those rows.
    saveThenClose(MemberStateSave, MemberStateClose, Close, d.cdsMemberState);
    saveThenClose(IClientDataMonitorSave, IClientDataMonitorClose, Close, d.cdsIClientDataMonitor);
}

void TOpenDataSets::saveThenClose(const std::function<void()> &save, void (*close)(), bool Close,
                                  const TClientDataSet *dataSet) {
    // Every failure is reported and the bulk save goes on; a dataset whose
    // save failed stays open with what it could not save.
    const int before = reportedFailures;
    try {
        save();
    } catch (const std::exception &E) {
        reportStepFailure(dataSet, QStringLiteral(" Fout bij Save: "), E);
    } catch (...) {
        reportStepFailure(dataSet, QStringLiteral(" Fout bij Save: "));
    }
    // With Close false nothing is ever closed; with Close true a dataset is closed only when the
    // counter has not moved.
    if (Close && reportedFailures == before)
        close();
}

void TOpenDataSets::SaveAll_MT_XML(bool Close) {
    TDataModuleKVS &d = dm();
    struct Step {
        void (*save)(TLocalQuery *);
        void (*close)();
        TLocalQuery *query;
    };
    // The navigation screens once more at the end, after the buttons that follow them.
    const Step steps[] = {
        {MTExportSave, MTExportClose, d.fdqMTExport},
        {MTNavSave, MTNavClose, d.fdqMTNav},
        {MTButSave, MTButClose, d.fdqMTBut},
        {MTActSave, MTActClose, d.fdqMTAct},
        {MTReactSave, MTReactClose, d.fdqMTReact},
        {MTAddMembersSave, MTAddMembersClose, d.fdqMTAddMembers},
        {MTSpeedButSave, MTSpeedButClose, d.fdqMTSpeedBut},
        {MTSpeedActSave, MTSpeedActClose, d.fdqMTSpeedAct},
        {MTCommButSave, MTCommButClose, d.fdqMTCommBut},
        {MTCommActSave, MTCommActClose, d.fdqMTCommAct},
        {MTNavSave, MTNavClose, d.fdqMTNav},
    };
    // Each step goes through saveThenClose, so a failure in one table still lets the later tables
    // be saved.
    for (const Step &step : steps)
        saveThenClose([&] { step.save(step.query); }, step.close, Close);
}

// Opens the ten navigation tables in this order; each failure is reported inside OpenADataSet, and
// the next table is still opened.
void TOpenDataSets::OpenAll_MT_XML() {
    MTExportOpen();
    MTNavOpen();
    MTButOpen();
    MTActOpen();
    MTReactOpen();
    MTAddMembersOpen();
    MTSpeedButOpen();
    MTSpeedActOpen();
    MTCommButOpen();
    MTCommActOpen();
}
