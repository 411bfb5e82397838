#pragma once

// The common-utilities data module TdmCStuff:
// the day's log list, the member type catalog and a set of small independent
// services. One instance exists, created by the program body right after the
// folder module and reached through dmCStuff.
//
// Implementation files: KVC_CStuff.cpp (life cycle, log list, dataset operation),
// KVC_CStuffCatalog.cpp (member type catalog, cdsModules rows),
// KVC_CStuffUtilities.cpp (common utilities).

#include "Exception.h"

#include <QDateTime>
#include <QHash>
#include <QLatin1String>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QBuffer;
class TClientDataSet;
class TField;
class QFile;
class QIODevice;

#if defined(Q_OS_WIN) && defined(GetUserName)
// windows.h maps GetUserName to GetUserNameA/W; TdmCStuff keeps its own name.
#undef GetUserName
#endif

// Raised by GetNuvoName when its HTTP request fails (no connection, time
// limit reached, HTTP status 400 or higher): the HTTP client's error.
class ENetHTTPClientException : public Exception {
public:
    explicit ENetHTTPClientException(const QString &message, int statusCode = 0);

    // HTTP status of the answer, 0 when there was none.
    int statusCode() const noexcept { return FStatusCode; }

private:
    int FStatusCode;
};

// One row of the module model table cdsModules.
struct TModuleModel {
    QLatin1String Module; // width 20
    QLatin1String Code;   // width 20
    QLatin1String DescNL; // width 75
    QLatin1String DescFR; // width 75
    QLatin1String DescEN; // width 75
    QLatin1String DescGE; // width 75
};

// A field of cdsModules: name and fixed width in characters.
struct TModuleModelField {
    QLatin1String Name;
    int Size;
};

class TdmCStuff : public QObject {
    Q_OBJECT
public:
    // Runs the create handler: the log list is marked absent, then
    // CreateTheCStuff builds the catalog lists.
    explicit TdmCStuff(QObject *parent = nullptr);
    // Runs the destroy handler: frees the log list and the catalog lists; an
    // error while freeing goes to the diagnostic logger as "TdmCStuff.Destroy: ".
    ~TdmCStuff() override;

    // ---------------------------------------------------------------------
    // Log list. AddLogList and SetLogListFileName may be called from
    // any thread: one lock guards the list, its file name and its file.

    // Starts the current day's log list for application App in LogFolder.
    // A day's file that exists but cannot be read is kept: the lines stay in
    // memory, each save is reported as a failed one, and the first save after
    // the file reads again puts its lines first.
    void SetLogListFileName(const QString &LogFolder, const QString &App);
    // A day's file larger than this (or not a regular file) is not read but
    // kept like an unreadable one.
    static constexpr qint64 MaxDayFileSize = 16 * 1024 * 1024;
    // Adds ErrorString + " @ " + the time of day to the list and appends it
    // to the day's file, synced to disk. While a TLogListBatch is open on the
    // calling thread, the line is held and goes to disk when the batch ends.
    // A line that cannot be written stays in memory and goes to disk with the
    // next write; a day's file that is gone gets the whole list again.
    // Line breaks and other control characters in ErrorString are written
    // as escapes (\n, \r, \u{1b}), so the line stays one line.
    void AddLogList(const QString &ErrorString);
    // Deletes every file in Path matching RFiles whose last modification is
    // earlier than now minus DaysOld days. Hidden files count; directories are
    // skipped; the pattern ignores case, as on the desktop platform; the first
    // error ends the sweep silently. Path should end with a separator (a
    // missing one is tolerated).
    void DeleteOldFiles(const QString &Path, const QString &RFiles, int DaysOld);

    // Full path of the current day's file; empty until the first day starts.
    // A copy taken under the lock.
    QString LoglistName() const;
    // The current day's lines; std::nullopt ("absent") until the first day
    // starts and after destruction. A copy taken under the lock.
    std::optional<QStringList> LogList() const;

    // Clock seam for tests: the moment "now" of the log list (today's date,
    // the time of day of a line, the reference of the old-file sweep). An
    // empty function restores the system clock (local time).
    using Clock = std::function<QDateTime()>;
    void SetClock(Clock now);

    // ---------------------------------------------------------------------
    // Member type catalog. Built once by the constructor and
    // read-only afterwards, so any thread may read it.

    // Type number of a type code (exact comparison); "JFaq" gives 19,
    // anything else 4097.
    int FindMemberType(const QString &MemberVal) const;
    // Type code of a number; empty for a number without entry.
    QString FindMemberTypeText(int MemberVal) const;
    // Dutch description of a number; empty for a number without entry.
    QString FindMemberTypeDescNL(int MemberVal) const;
    // Form code of a number; empty for a number without entry or form.
    QString GetRetForm(int MemberT) const;
    // Dimmer group name of a number; empty for any other number.
    QString GetGlw3hName(int Nr) const;

    // The three operations below "assign nothing" for input outside their
    // table: they write Result only when the table holds the input, so a
    // caller that reuses a result variable keeps its previous content and a
    // caller that passes a fresh (empty) one gets an empty text.
    //
    // Type code of a factory version number (ranges tested in a fixed order).
    void ClearFactoryMemberType(int IncMemberVersion, QString &Result) const;
    // Type code of a new module's factory bus address.
    void FindFactoryMemberText(int FactAddress, QString &Result) const;
    // Selectable information text of a number.
    void GetSelectableInfo(int SelInteger, QString &Result) const;

    // Picture names.
    QStringList imgToucMobList; // 71 entries
    QStringList imgHFOList;     // 33 entries
    // Function names by function code (16) and flank names (11 and 7).
    QStringList FunctionList;
    QStringList FlankList;
    QStringList OldFlankList;
    // Creatable module types, two parallel lists of 34 entries.
    QStringList CreateModuleList;
    QStringList CreateModuleListDescNL;
    // Version texts per type, ascending.
    QStringList QTVVersionsList;
    QStringList QTWVersionsList;
    QStringList UZ727VersionsList;
    QStringList GLW3HVersionsList;
    QStringList UZKVersionsList;
    QStringList UZ4H4TVersionsList;
    QStringList UZ2PVersionsList;
    QStringList MCXVersionsList;
    QStringList PYXVersionsList;
    QStringList WOJVersionsList;
    QStringList HEQVersionsList;
    QStringList HGBVersionsList;
    QStringList CRWVersionsList;
    QStringList CRNVersionsList;
    QStringList JMBVersionsList;
    QStringList XAEVersionsList;
    QStringList ZO3VersionsList;
    QStringList YIFVersionsList;
    QStringList GUBVersionsList;
    QStringList EWQVersionsList;
    QStringList HFOVersionsList;
    QStringList OGTVersionsList;
    QStringList EIXVersionsList;
    QStringList EOJVersionsList;
    QStringList EPW35VersionsList;
    QStringList OYCVersionsList;
    QStringList CUIVersionsList;
    QStringList OldINVersionsList;
    QStringList OldIRVersionsList;
    QStringList OldDimVersionsList;
    QStringList OldDOMVersionsList;
    QStringList OldRELKVersionsList;
    // Day choices, 11 entries.
    QStringList DOWListNL;

    // Module models: the 49 stored rows of cdsModules, row 1 at
    // index 0, and its six fields with their widths. Constant data.
    static const std::array<TModuleModelField, 6> cdsModulesFields;
    static const std::array<TModuleModel, 49> cdsModulesRows;

    // The module models as an in-memory dataset, open from creation with the
    // 49 rows above, and its six fields.
    TClientDataSet *cdsModules = nullptr;
    TField *cdsModulesModule = nullptr;
    TField *cdsModulesCode = nullptr;
    TField *cdsModulesDescNL = nullptr;
    TField *cdsModulesDescFR = nullptr;
    TField *cdsModulesDescEN = nullptr;
    TField *cdsModulesDescGE = nullptr;

    // ---------------------------------------------------------------------
    // Common utilities.

    // MD5 of Passw as 7-bit ASCII (characters above 127 become '?'), as 32
    // upper-case hexadecimal digits.
    QString HashPassw(const QString &Passw) const;
    // Bitwise complement of every 16-bit character; its own inverse.
    QString EnDeCrypt(const QString &Value) const;

    // The program's version (major, minor, release, build). On Windows from
    // the version resource of the program file; elsewhere from the build's
    // TessaroVersion.h. Without a version record the outputs stay untouched.
    void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4) const;
    QString GetBuildInfoAsString() const;  // "2.0.0.0"
    QString GetBuildInfoAsString3() const; // "2.0.0"

    // The first IPv4 address of an interface that is up and not a loopback,
    // in the order the network stack reports them; "127.0.0.1" when the
    // machine has no such address.
    QString GetIP() const;
    // Public address from the IP-lookup service (ImplementationSettings
    // ipLookupHost()/ipLookupPort()): the body's text after the first ": " up
    // to the next "</"; "n/a" on any failure (no answer, HTTP status 400 or
    // higher, a body without those marks). Redirects are followed unless they
    // lead from HTTPS back to HTTP; TLS uses Qt's secure defaults (TLS 1.2 and
    // later), not the older 1.0 and 1.1.
    QString GetPublicIP() const;
    // True when the root page of ImplementationSettings::probeSite() answers
    // with a non-empty body (HTTP status below 400).
    bool HasInternet() const;
    // Zone name (or friendly name) of the Nuvo player at IPAd (an IP address
    // or host name, with an optional ":port"); empty when the page names
    // neither (or has no "<" after the name). Raises ENetHTTPClientException
    // on HTTP failure, and with status 0 and no request for any other IPAd.
    QString GetNuvoName(const QString &IPAd) const;

    // Time limit of one HTTP request of the three operations above, in
    // milliseconds (10000 by default), so that a host that never answers
    // cannot hang the program. While a request runs, pending events other
    // than user input are processed.
    static int HttpTimeout();
    static void SetHttpTimeout(int milliseconds);

    // Login name of the effective user (Windows: of the logged-on user).
    // Raises EOSError when the system call fails.
    QString GetUserName() const;
    // The same without an instance, for code that runs without the data module.
    static QString LoginName();

    // Runs the command line aCommando (trimmed: program, then arguments, split
    // by the platform's rules) and waits for its end in slices of 10 ms,
    // processing pending events between slices. A program that cannot be
    // started raises EOSError (ENOENT for a missing program, EACCES for one
    // that may not be executed).
    void ExecuteAndWait(const QString &aCommando) const;

    // A new random GUID in registry form, upper case, 38 characters.
    QString GenerateGuid() const;
    // Character check of TheString for TheType "FileName" or "MemberName".
    bool ValidString(const QString &TheString, const QString &TheType) const;
    bool IsEmailValid(const QString &MailAddress) const;
    // Splits a name over two lines at the last qualifying separator of the
    // list "-", "_", ",", " ", "*", "@", "'", "!", "(".
    static void SplitTekst2maal8(const QString &DispText, QString &r1, QString &r2);

    // Stream copies in chunks of 1 MiB that stop after the first short read.
    // Errors are only sent to the diagnostic logger.
    void DataSnapStream2FileStream(QIODevice *DataSnapStream, QFile *FileStream) const;
    void DataSnapStream2MemoryStream(QIODevice *DataSnapStream, QBuffer *MemoryStream) const;

    // Names of the folders directly inside TheLocation, each followed by a
    // line break. A missing or unreadable folder raises EOSError.
    QString GetSubDirectories(const QString &TheLocation) const;
    // Deletes every entry of APath matching AFileSpec that can be deleted as
    // a file; the others are left without notice.
    void DeleteFiles(const QString &APath, const QString &AFileSpec) const;

    // Deletes the button named ButtonName (field "Name", exact) from
    // ButDataSet together with every row of ActDataSet, the detail dataset
    // that holds the button's actions. Nothing happens when no button has
    // that name.
    void DeleteButtonNActions(TClientDataSet *ActDataSet, TClientDataSet *ButDataSet,
                              const QString &ButtonName) const;

    // The platform's line break.
    static QString LineBreak();

private:
    friend class TLogListBatch;

    void CreateTheCStuff();
    void CreateModulesDataSet();
    void DestroyTheCStuff();
    // The log list's own diagnostics are collected under FLogLock into
    // Diagnostics and sent after it is released: a logger sink may add to the
    // log list itself.
    void SetLogListFileNameLocked(const QString &LogFolder, const QString &App, QStringList &Diagnostics);
    void AddLogListLocked(const QString &ErrorString, QStringList &Diagnostics);
    static void SendDiagnostics(const QStringList &Diagnostics);
    // Puts the day file's lines before those in memory; raises when the file
    // cannot be read.
    void ReadDayFileLocked();
    // Writes the lines not on disk yet (appended, or the whole list when the
    // day's file is gone); a failure goes to Diagnostics naming Texts.
    void WriteUnwrittenLocked(const QStringList &Texts, QStringList &Diagnostics);
    void AppendUnwrittenLocked();
    void SaveLogListLocked() const;
    // TLogListBatch: lines of the calling thread are held until its
    // outermost batch ends.
    void BeginBatch();
    void EndBatch();
    QDateTime Now() const;

    mutable QMutex FLogLock;
    QString FLoglistName;
    std::optional<QStringList> FLogList;
    // The day's file exists but its lines are not in FLogList yet.
    bool FLogListUnread = false;
    // How many of the last lines of FLogList are not on disk yet.
    qsizetype FUnwritten = 0;
    // Open batches per thread, with the texts they hold.
    struct TBatch {
        int Depth = 0;
        QStringList Texts;
    };
    QHash<Qt::HANDLE, TBatch> FBatches;
    Clock FClock;
};

// The program-wide instance; set by the program body, reset to nullptr when
// that instance is destroyed.
extern TdmCStuff *dmCStuff;
