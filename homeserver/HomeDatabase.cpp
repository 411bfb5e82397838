/*
 * Manages the server's Firebird project database: opening a missing file creates it from the
 * built-in schema script, optionally with a demo project, and every open then adds any missing
 * server tables, counting triggers and GUID setting. The schema script is also parsed into the
 * list of provider tables, whose triggers raise SERVERUPDATENR on every change, and PYXUPDATENR as
 * well for the PYX table. Settings and button action names sit in small key-value tables written
 * with upserts. Every statement goes through exec, which throws EFirebirdError on failure, so
 * callers see errors only as exceptions.
 */
#include "HomeDatabase.h"

#include "FirebirdDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Prepares, binds the values by position and executes; a failure throws with the statement's first
// line and the database's own message when there is one, the driver's otherwise.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        throw EFirebirdError(sql.section(u'\n', 0, 0) + QStringLiteral(": ") +
                             (error.databaseText().isEmpty() ? error.text() : error.databaseText()));
    }
    return query;
}

QString quoted(const QString &identifier) {
    // Embedded quotes are doubled: a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The counting trigger of one project table. The keypad-action table also
// counts PYXUPDATENR and holds the test delay: it waits inside the apply's
// transaction, after the row is written and before the commit.
QString counterTrigger(const QString &table) {
    const bool pyx = table == QLatin1String("PYX");
    // The name SRVCNT_<table> is what ensureServerObjects looks for in RDB$TRIGGERS to avoid
    // creating the trigger twice.
    QString sql = QStringLiteral("CREATE TRIGGER %1 FOR %2 AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n")
                      .arg(quoted(QStringLiteral("SRVCNT_") + table), quoted(table));
    if (!pyx)
        return sql +
               QStringLiteral("BEGIN\n"
                              "  UPDATE \"SERVERSTATE\" SET \"SERVERUPDATENR\" = \"SERVERUPDATENR\" + 1 "
                              "WHERE \"ID\" = 1;\n"
                              "END");
    // The delay reads APPLY_DELAY_MS from the session context and spins until that many
    // milliseconds have passed, the self-assignment only giving the loop a statement to run;
    // unset, zero or negative means no wait.
    return sql +
           QStringLiteral(
               "DECLARE VARIABLE DELAY_MS INTEGER;\n"
               "DECLARE VARIABLE STARTED TIMESTAMP;\n"
               "BEGIN\n"
               "  UPDATE \"SERVERSTATE\" SET \"PYXUPDATENR\" = \"PYXUPDATENR\" + 1, "
               "\"SERVERUPDATENR\" = \"SERVERUPDATENR\" + 1 WHERE \"ID\" = 1;\n"
               "  DELAY_MS = CAST(RDB$GET_CONTEXT('USER_SESSION', 'APPLY_DELAY_MS') AS INTEGER);\n"
               "  IF (DELAY_MS IS NOT NULL AND DELAY_MS > 0) THEN\n"
               "  BEGIN\n"
               "    STARTED = CAST('NOW' AS TIMESTAMP);\n"
               "    WHILE (DATEDIFF(MILLISECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < DELAY_MS) DO\n"
               "      DELAY_MS = DELAY_MS;\n"
               "  END\n"
               "END");
}

} // namespace

THomeDatabase::THomeDatabase(const QString &fileName)
    : FDatabase(std::make_unique<FirebirdDatabase>(fileName, QStringLiteral("tessaro-homeserver"))) {}

THomeDatabase::~THomeDatabase() {
    close();
}

QString THomeDatabase::fileName() const {
    return FDatabase->fileName();
}

QString THomeDatabase::dataFolder() const {
    // The folder holding the database file, as an absolute path.
    return QFileInfo(FDatabase->fileName()).absolutePath();
}

QString THomeDatabase::connectionName() const {
    return FDatabase->connectionName();
}

QSqlDatabase THomeDatabase::database() const {
    return FDatabase->database();
}

// The script is read from the program's resources; without it no project can be created and no
// provider table found.
QString THomeDatabase::schemaScript() {
    QFile file(QStringLiteral(":/homeserver/project.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EFirebirdError(QStringLiteral("The project schema script is missing from the server"));
    return QString::fromUtf8(file.readAll());
}

QList<THomeDatabase::TProviderTable> THomeDatabase::providerTables(const QString &script) {
    static const QRegularExpression comment(QStringLiteral("^--\\s*cds(\\w+)\\s*$"));
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE \"?(\\w+)\"?"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<TProviderTable> tables;
    QString pending;
    bool inTable = false;
    bool hasMember = false;
    bool hasActionNr = false;
    // Lines are trimmed first, so indentation matters neither to the patterns nor to the column
    // checks.
    for (const QString &rawLine : script.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (const QRegularExpressionMatch m = comment.match(line); m.hasMatch()) {
            // A "-- cdsPyx" line names the next table's provider: with CREATE TABLE "PYX" after it
            // the entry becomes dspPyx for table PYX, while without such a line it would be
            // dspPYX.
            pending = m.captured(1);
            continue;
        }
        if (const QRegularExpressionMatch m = create.match(line); m.hasMatch()) {
            const QString table = m.captured(1).toUpper();
            TProviderTable entry;
            entry.ProviderName = QStringLiteral("dsp") + (pending.isEmpty() ? table : pending);
            entry.TableName = table;
            tables << entry;
            pending.clear();
            inTable = true;
            hasMember = hasActionNr = false;
            continue;
        }
        if (!inTable)
            continue;
        // The line that closes the table decides: it has member lines only if both a MEMBERID and
        // an ACTIONNR column turned up inside it.
        if (line.startsWith(QLatin1String(");"))) {
            tables.last().MemberLines = hasMember && hasActionNr;
            inTable = false;
        } else if (line.startsWith(QLatin1String("\"MEMBERID\" "))) {
            hasMember = true;
        } else if (line.startsWith(QLatin1String("\"ACTIONNR\" "))) {
            hasActionNr = true;
        }
    }
    return tables;
}

bool THomeDatabase::open(bool demo, TDemoProject::TSize demoSize) {
    const QString script = schemaScript();
    FTables = providerTables(script);
    // Only a missing file counts as new; an existing one is opened as it is.
    const bool create = !QFileInfo::exists(FDatabase->fileName());
    if (create) {
        FDatabase->create();
        FDatabase->open();
        try {
            // Schema and demo data both go in before ensureServerObjects creates the counting
            // triggers, so the demo rows leave both counters at 0.
            runInOneTransaction(FirebirdDatabase::splitScript(script));
            if (demo)
                TDemoProject::fill(database(), demoSize);
        } catch (...) {
            // A half-made database would be taken for a project at the next start.
            FDatabase->close();
            QFile::remove(FDatabase->fileName());
            throw;
        }
    } else {
        FDatabase->open();
    }
    // Runs for new and existing files alike, adding whatever server tables, triggers or settings a
    // project lacks.
    ensureServerObjects();
    return create;
}

void THomeDatabase::close() {
    FDatabase->close();
}

bool THomeDatabase::exists(const QString &systemTable, const QString &nameColumn, const QString &name) const {
    // TRIM is needed because the system tables store names padded with blanks to the column width.
    QSqlQuery query = exec(
        database(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(%2) = ?").arg(systemTable, nameColumn),
        {name});
    return query.next() && query.value(0).toInt() > 0;
}

void THomeDatabase::runInOneTransaction(const QStringList &statements) {
    // With no statements, no transaction is started at all.
    if (statements.isEmpty())
        return;
    // Committing each statement on its own makes the engine flush the file
    // every time; one transaction makes the whole script quick.
    QSqlDatabase db = database();
    if (!db.transaction())
        throw EFirebirdError(QStringLiteral("Cannot start a transaction: ") + db.lastError().text());
    try {
        for (const QString &statement : statements)
            exec(db, statement);
    } catch (...) {
        // Rollback undoes the statements already run, and the exception then goes on to the
        // caller.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EFirebirdError(QStringLiteral("Cannot commit: ") + db.lastError().text());
}

void THomeDatabase::ensureServerObjects() {
    auto hasTable = [this](const QString &name) {
        return exists(QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME"), name);
    };
    const bool newState = !hasTable(QStringLiteral("SERVERSTATE"));
    QStringList ddl;
    if (newState)
        ddl << QStringLiteral("CREATE TABLE \"SERVERSTATE\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, "
                              "\"PYXUPDATENR\" INTEGER NOT NULL, \"SERVERUPDATENR\" INTEGER NOT NULL)");
    if (!hasTable(QStringLiteral("SERVERSETTINGS")))
        ddl << QStringLiteral(
            "CREATE TABLE \"SERVERSETTINGS\" (\"NAME\" VARCHAR(50) CHARACTER SET UTF8 NOT NULL "
            "PRIMARY KEY, \"VAL\" VARCHAR(255) CHARACTER SET UTF8)");
    if (!hasTable(QStringLiteral("BUTTONACTIONNAMES")))
        ddl << QStringLiteral("CREATE TABLE \"BUTTONACTIONNAMES\" (\"MEMBERID\" VARCHAR(20) CHARACTER SET "
                              "ISO8859_1 NOT NULL PRIMARY KEY, \"NAAM\" VARCHAR(255) CHARACTER SET UTF8)");
    // The tables are committed first, since the insert and the triggers below refer to
    // SERVERSTATE.
    runInOneTransaction(ddl);
    // The single row with ID 1 is inserted only together with a new table, so an existing table
    // keeps its counters.
    if (newState)
        exec(database(),
             QStringLiteral("INSERT INTO \"SERVERSTATE\" (\"ID\", \"PYXUPDATENR\", \"SERVERUPDATENR\") "
                            "VALUES (1, 0, 0)"));
    QStringList triggers;
    for (const TProviderTable &table : std::as_const(FTables)) {
        // A table named in the script but absent from the database gets no trigger.
        if (hasTable(table.TableName) &&
            !exists(QStringLiteral("RDB$TRIGGERS"), QStringLiteral("RDB$TRIGGER_NAME"),
                    QStringLiteral("SRVCNT_") + table.TableName))
            triggers << counterTrigger(table.TableName);
    }
    runInOneTransaction(triggers);
    // The GUID is made once, in upper case with braces, and kept from then on.
    if (setting(QStringLiteral("ServerGUID")).isEmpty())
        setSetting(QStringLiteral("ServerGUID"), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
}

// column is only ever one of the two fixed names below; a missing row reads as 0.
int THomeDatabase::counter(const char *column) const {
    QSqlQuery query = exec(database(), QStringLiteral("SELECT \"%1\" FROM \"SERVERSTATE\" WHERE \"ID\" = 1")
                                           .arg(QString::fromLatin1(column)));
    return query.next() ? query.value(0).toInt() : 0;
}

int THomeDatabase::pyxUpdateNr() const {
    return counter("PYXUPDATENR");
}

int THomeDatabase::serverUpdateNr() const {
    return counter("SERVERUPDATENR");
}

QString THomeDatabase::setting(const QString &name, const QString &defaultValue) const {
    QSqlQuery query =
        exec(database(), QStringLiteral("SELECT \"VAL\" FROM \"SERVERSETTINGS\" WHERE \"NAME\" = ?"), {name});
    return query.next() ? query.value(0).toString() : defaultValue;
}

void THomeDatabase::setSetting(const QString &name, const QString &value) {
    // UPDATE OR INSERT with MATCHING replaces the value of an existing name or adds a new row;
    // values longer than 255 characters are cut to fit the column.
    exec(
        database(),
        QStringLiteral(
            "UPDATE OR INSERT INTO \"SERVERSETTINGS\" (\"NAME\", \"VAL\") VALUES (?, ?) MATCHING (\"NAME\")"),
        {name, value.left(255)});
}

QString THomeDatabase::buttonActionName(const QString &memberId) const {
    QSqlQuery query =
        exec(database(), QStringLiteral("SELECT \"NAAM\" FROM \"BUTTONACTIONNAMES\" WHERE \"MEMBERID\" = ?"),
             {memberId});
    return query.next() ? query.value(0).toString() : QString();
}

bool THomeDatabase::setButtonActionName(const QString &memberId, const QString &name) {
    QSqlQuery member =
        exec(database(), QStringLiteral("SELECT COUNT(*) FROM \"MEMBERS\" WHERE \"MEMBERID\" = ?"),
             {memberId.left(20)});
    // An empty ID, one longer than 20 characters, or one not in MEMBERS gives false with nothing
    // written; the lookup above ran on the first 20 characters, but the length test turns any
    // longer ID away whatever it found.
    if (memberId.isEmpty() || memberId.size() > 20 || !member.next() || member.value(0).toInt() == 0)
        return false;
    exec(database(),
         QStringLiteral("UPDATE OR INSERT INTO \"BUTTONACTIONNAMES\" (\"MEMBERID\", \"NAAM\") VALUES (?, ?) "
                        "MATCHING (\"MEMBERID\")"),
         {memberId, name.left(255)});
    return true;
}

// The value is kept in this connection's USER_SESSION context, where the PYX trigger reads it; ms
// of 0 or less stores a null string, which the trigger's null test takes as no delay.
void THomeDatabase::setApplyDelay(int ms) {
    // The select list is evaluated when its row is fetched.
    QSqlQuery query =
        exec(database(),
             QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'APPLY_DELAY_MS', ?) FROM RDB$DATABASE"),
             {ms > 0 ? QVariant(QString::number(ms)) : QVariant(QMetaType(QMetaType::QString))});
    query.next();
}
