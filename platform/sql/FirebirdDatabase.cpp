/*
 * Creates, opens and closes a Firebird database file through the embedded engine, and splits SQL
 * scripts into single statements. Creation loads the client library once at run time, builds a
 * database parameter buffer for isc_create_database and detaches at once. Opening, closing and the
 * connection checks work on a QSqlDatabase connection registered under FConnectionName, which is
 * the state they share. prepareEmbeddedEngine runs once per process from the constructor, before
 * any attach. executeScript relies on splitScript, a single-pass scanner that tracks quotes,
 * comments and the BEGIN/END depth of PSQL bodies.
 */
#include "FirebirdDatabase.h"

#include "DiagnosticLogger.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <dlfcn.h>
#include <ibase.h>
#include <mutex>
#include <unistd.h>

// Passes its own class name, so the class name reported for the error is EFirebirdError rather
// than that of the base class.
EFirebirdError::EFirebirdError(const QString &message)
    : EDatabaseError(message, QStringLiteral("EFirebirdError")) {}

namespace {

// The client library is loaded at run time: the QIBASE driver brings it along,
// and only database creation needs it directly.
struct ClientLibrary {
    using CreateDatabase = ISC_STATUS (*)(ISC_STATUS *, short, const ISC_SCHAR *, isc_db_handle *, short,
                                          const ISC_SCHAR *, short);
    using DetachDatabase = ISC_STATUS (*)(ISC_STATUS *, isc_db_handle *);
    using Interpret = ISC_LONG (*)(ISC_SCHAR *, unsigned int, const ISC_STATUS **);

    // Null when neither library name could be loaded.
    void *handle = nullptr;
    CreateDatabase createDatabase = nullptr;
    DetachDatabase detachDatabase = nullptr;
    Interpret interpret = nullptr;
    // Empty on success; otherwise the reason create reports on every call.
    QString loadError;

    // A function-local static: the library is loaded on the first call only, and a failed load is
    // kept and reported again rather than retried.
    static const ClientLibrary &instance() {
        static const ClientLibrary library = load();
        return library;
    }

private:
    static ClientLibrary load() {
        ClientLibrary lib;
        // The versioned name comes first; the unversioned one covers installations that have only
        // that link.
        for (const char *name : {"libfbclient.so.2", "libfbclient.so"}) {
            // RTLD_NOW resolves every symbol at load time, and RTLD_GLOBAL makes the library's
            // symbols visible to libraries loaded later.
            lib.handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
            if (lib.handle)
                break;
        }
        if (!lib.handle) {
            // dlerror describes the last failure, that of the second name tried.
            lib.loadError = QStringLiteral("Firebird client library not found: %1")
                                .arg(QString::fromLocal8Bit(dlerror()));
            return lib;
        }
        lib.createDatabase = reinterpret_cast<CreateDatabase>(dlsym(lib.handle, "isc_create_database"));
        lib.detachDatabase = reinterpret_cast<DetachDatabase>(dlsym(lib.handle, "isc_detach_database"));
        lib.interpret = reinterpret_cast<Interpret>(dlsym(lib.handle, "fb_interpret"));
        // One missing entry point is enough to make creation unavailable.
        if (!lib.createDatabase || !lib.detachDatabase || !lib.interpret)
            lib.loadError = QStringLiteral("Firebird client library lacks the database creation calls");
        return lib;
    }
};

// fb_interpret writes one message into buffer per call and advances cursor through the status
// vector; it returns 0 once the vector is used up, so the lines come out in order.
QString statusText(const ClientLibrary &lib, const ISC_STATUS *status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    while (lib.interpret(buffer, sizeof buffer, &cursor))
        lines << QString::fromLocal8Bit(buffer);
    return lines.join(u'\n');
}

// A string clump is the tag, one length byte and the bytes, so its length byte holds at most 255;
// a longer value is refused rather than cut. Example: "SYSDBA" becomes tag, 6, then the six bytes.
void addDpbString(QByteArray &dpb, char tag, const QByteArray &value) {
    if (value.size() > 255)
        throw EFirebirdError(
            QStringLiteral("Database parameter too long: %1").arg(QString::fromLocal8Bit(value)));
    dpb.append(tag);
    dpb.append(char(value.size()));
    dpb.append(value);
}

// An integer clump is the tag, length 4 and the value least significant byte first. Example: 8192
// (0x2000) becomes tag, 4, 0x00, 0x20, 0x00, 0x00.
void addDpbInteger(QByteArray &dpb, char tag, quint32 value) {
    dpb.append(tag);
    dpb.append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((value >> (8 * i)) & 0xFF));
}

// mkpath also creates missing parents and does nothing when the folder exists; the permissions
// leave it to the owner alone.
QString ensurePrivateFolder(const QString &path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Numbers the default connection names; fetchAndAddRelaxed hands out distinct numbers across
// threads, starting at 0.
QAtomicInt connectionCounter;

// '$' counts as part of a word so that names such as RDB$RELATIONS stay one word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

void FirebirdDatabase::prepareEmbeddedEngine() {
    static std::once_flag once;
    // call_once keeps the environment from being set twice, however many instances or threads
    // reach this. The folders are per user id: uid 1000 gets <temp>/tessaro-firebird-1000/lock and
    // .../tmp.
    std::call_once(once, [] {
        const QString base =
            QDir::tempPath() + QStringLiteral("/tessaro-firebird-%1").arg(static_cast<qulonglong>(getuid()));
        // A value already in the environment wins; the private folder is then not even created.
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            qputenv("FIREBIRD_LOCK", QFile::encodeName(ensurePrivateFolder(base + QStringLiteral("/lock"))));
        if (qEnvironmentVariableIsEmpty("FIREBIRD_TMP"))
            qputenv("FIREBIRD_TMP", QFile::encodeName(ensurePrivateFolder(base + QStringLiteral("/tmp"))));
    });
}

// The path is made absolute once, so a later change of working directory does not move the
// database. The default names run tessaro-firebird-0, tessaro-firebird-1, and so on.
FirebirdDatabase::FirebirdDatabase(const QString &fileName, const QString &connectionName)
    : FFileName(QFileInfo(fileName).absoluteFilePath())
    , FConnectionName(connectionName.isEmpty()
                          ? QStringLiteral("tessaro-firebird-%1").arg(connectionCounter.fetchAndAddRelaxed(1))
                          : connectionName) {
    prepareEmbeddedEngine();
}

// Closing also unregisters the connection name, so it does not outlive the object.
FirebirdDatabase::~FirebirdDatabase() {
    close();
}

void FirebirdDatabase::create(const QString &userName, const QString &password, const QString &characterSet,
                              int pageSize) {
    const ClientLibrary &lib = ClientLibrary::instance();
    // Checked before anything is built, so a missing library fails with its load message.
    if (!lib.loadError.isEmpty())
        throw EFirebirdError(lib.loadError);

    QByteArray dpb;
    // The parameter buffer must begin with its version byte.
    dpb.append(char(isc_dpb_version1));
    addDpbString(dpb, isc_dpb_user_name, userName.toUtf8());
    // An empty password is left out of the buffer entirely.
    if (!password.isEmpty())
        addDpbString(dpb, isc_dpb_password, password.toUtf8());
    addDpbInteger(dpb, isc_dpb_sql_dialect, 3);
    addDpbInteger(dpb, isc_dpb_page_size, quint32(pageSize));
    addDpbString(dpb, isc_dpb_set_db_charset, characterSet.toUtf8());
    // Only the embedded engine: a failure must not fall through to a server.
    addDpbString(dpb, isc_dpb_config, QByteArrayLiteral("Providers=Engine12"));

    const QByteArray path = QFile::encodeName(FFileName);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    // A nonzero return means failure, with details in status; handle is only used after success.
    if (lib.createDatabase(status, short(path.size()), path.constData(), &handle, short(dpb.size()),
                           dpb.constData(), 0))
        throw EFirebirdError(
            QStringLiteral("Cannot create database %1: %2").arg(FFileName, statusText(lib, status)));
    // The new file is detached at once: open attaches it again through the Qt driver.
    if (lib.detachDatabase(status, &handle))
        throw EFirebirdError(
            QStringLiteral("Cannot close new database %1: %2").arg(FFileName, statusText(lib, status)));
}

void FirebirdDatabase::open(const QString &userName, const QString &password) {
    if (connected())
        return;
    {
        // A name still registered from an earlier open is reused; the false argument looks it up
        // without opening it.
        QSqlDatabase db = QSqlDatabase::contains(FConnectionName)
                              ? QSqlDatabase::database(FConnectionName, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FConnectionName);
        // Invalid when the QIBASE driver plugin cannot be loaded.
        if (!db.isValid())
            throw EFirebirdError(QStringLiteral("The Firebird driver (QIBASE) is not available"));
        // No host part: the client library hands a plain path to the embedded engine.
        db.setHostName(QString());
        db.setDatabaseName(FFileName);
        db.setUserName(userName);
        db.setPassword(password);
        if (db.open())
            return;
        // The error text is taken before the handle is dropped.
        const QString text = db.lastError().text();
        // This handle must let go of the connection before removeDatabase, which otherwise warns
        // that the connection is still in use; the inner block serves the same end.
        db = QSqlDatabase();
        // A failed open leaves no registered name, so the next open starts with a fresh
        // addDatabase.
        QSqlDatabase::removeDatabase(FConnectionName);
        throw EFirebirdError(QStringLiteral("Cannot open database %1: %2").arg(FFileName, text));
    }
}

void FirebirdDatabase::close() {
    if (!QSqlDatabase::contains(FConnectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

bool FirebirdDatabase::connected() const {
    // The contains check comes first, so an unregistered name is never looked up.
    return QSqlDatabase::contains(FConnectionName) && QSqlDatabase::database(FConnectionName, false).isOpen();
}

QSqlDatabase FirebirdDatabase::database() const {
    // A closed connection raises rather than being reopened here.
    if (!connected())
        throw EFirebirdError(QStringLiteral("Database %1 is not open").arg(FFileName));
    return QSqlDatabase::database(FConnectionName, false);
}

void FirebirdDatabase::executeScript(const QString &script) {
    // No transaction is opened, so statements that ran before a failing one are not undone.
    QSqlDatabase db = database();
    for (const QString &statement : splitScript(script)) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw EFirebirdError(QStringLiteral("Statement failed in %1: %2\n%3")
                                     .arg(FFileName, query.lastError().text(), statement));
    }
}

QStringList FirebirdDatabase::splitScript(const QString &script) {
    // A statement ends at a ';' outside strings, quoted names and comments.
    // In a PSQL module (trigger, procedure, function, package, EXECUTE BLOCK)
    // the declarations and the body hold semicolons of their own: there the
    // statement ends only once the outermost BEGIN ... END has closed.
    QStringList statements;
    QString current;
    QStringList words; // the first words of the statement, upper case
    // Set once the first words show a trigger, procedure, function, package or EXECUTE BLOCK.
    bool psql = false;
    // Set at the first BEGIN or CASE; until then a ';' belongs to the declarations.
    bool bodySeen = false;
    bool hasCode = false; // a comment alone is no statement
    int depth = 0;

    auto finish = [&] {
        const QString text = current.trimmed();
        if (hasCode)
            statements << text;
        hasCode = false;
        current.clear();
        words.clear();
        psql = false;
        bodySeen = false;
        depth = 0;
    };
    auto onWord = [&](const QString &word) {
        const QString upper = word.toUpper();
        // Only the first four words are checked, so "CREATE OR ALTER TRIGGER" is still seen as a
        // module: TRIGGER is the fourth word and CREATE the first.
        if (words.size() < 4) {
            words << upper;
            static const QStringList modules = {QStringLiteral("TRIGGER"), QStringLiteral("PROCEDURE"),
                                                QStringLiteral("FUNCTION"), QStringLiteral("PACKAGE")};
            const QString &first = words.first();
            const bool defining = first == QLatin1String("CREATE") || first == QLatin1String("ALTER") ||
                                  first == QLatin1String("RECREATE");
            if ((defining && modules.contains(upper)) ||
                (words.size() == 2 && first == QLatin1String("EXECUTE") && upper == QLatin1String("BLOCK")))
                psql = true;
        }
        if (!psql)
            return;
        // An EXTERNAL routine is declared without a body, so it ends at its first ';' like a plain
        // statement.
        if (!bodySeen && upper == QLatin1String("EXTERNAL")) {
            psql = false; // an external routine has no body
            return;
        }
        // CASE closes with END as well, so it must count: in "BEGIN x = CASE WHEN a THEN 1 END;
        // END;" depth runs 1, 2, 1, 0, and only the last ';' ends the statement.
        if (upper == QLatin1String("BEGIN") || upper == QLatin1String("CASE")) {
            ++depth;
            bodySeen = true;
        } else if (upper == QLatin1String("END") && depth > 0) {
            --depth;
        }
    };

    const int n = int(script.size());
    int i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        // A doubled quote stays inside the string or name ('it''s'). An unterminated one runs to
        // the end of the script. Words inside quotes never reach onWord, so 'BEGIN' in a string
        // does not count.
        if (c == u'\'' || c == u'"') {
            hasCode = true;
            int j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            current += script.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            // The comment is kept up to its newline, which is then handled as whitespace; a
            // comment sets no hasCode.
            int j = script.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            current += script.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            int j = script.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated block comment runs to the end of the script.
            j = j < 0 ? n : j + 2;
            current += script.mid(i, j - i);
            i = j;
        } else if (isWordChar(c)) {
            // Words are taken whole, so ENDING or END_DATE is never read as END.
            int j = i;
            while (j < n && isWordChar(script.at(j)))
                ++j;
            const QString word = script.mid(i, j - i);
            hasCode = true;
            onWord(word);
            current += word;
            i = j;
        } else if (c == u';') {
            // Inside a PSQL module before its body, as in "CREATE PROCEDURE P AS DECLARE X INT;
            // BEGIN ...", the ';' is kept. A ';' that ends a statement is itself left out of the
            // text.
            if (!psql || (bodySeen && depth == 0))
                finish();
            else
                current += c;
            ++i;
        } else {
            if (!c.isSpace())
                hasCode = true;
            current += c;
            ++i;
        }
    }
    // Takes a last statement that has no closing ';'.
    finish();
    return statements;
}
