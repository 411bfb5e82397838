/*
 * Reads a SELECT into field definitions and rows, and writes deltas back to one table through a
 * QSqlDatabase connection registered by name. Facts read from the Firebird system tables are
 * cached in a shared Schema: each column's stored type, blob subtype, character length, and
 * whether it is computed or an identity, plus the key fields and the attachment's character set.
 * The cache is reused while connection, database, table and given key fields match, and read again
 * when a result column is missing from it. readRows derives types and provider flags and streams
 * rows to callbacks, which GetData collects and GetDataBinary writes straight into binary form.
 * ApplyUpdates runs one statement per delta row in one transaction.
 */
#include "SQLProvider.h"

#include "DataPacketBinary.h"

#include "DatabaseError.h"
#include "FirebirdDatabase.h"

#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

// Firebird column types (RDB$FIELDS.RDB$FIELD_TYPE) and describe types (XSQLVAR.sqltype).
namespace {
constexpr int blr_blob = 261;
// The describe types are compared with their low bit cleared, since that bit marks a nullable
// column.
constexpr int sql_text = 452;
constexpr int sql_short = 500;
constexpr int blob_sub_type_text = 1;
} // namespace

// One row of RDB$RELATION_FIELDS joined with RDB$FIELDS; CharLength stays 0 when the system table
// holds null there.
struct TSQLProvider::Column {
    QString Name;
    int FieldType = 0;
    int SubType = 0;
    int CharLength = 0;
    bool Computed = false;
    bool Identity = false;
};

struct TSQLProvider::Table {
    QString Name;
    QList<Column> Columns;
    // Upper-cased names mapped to positions in Columns, so that find ignores case.
    QHash<QString, int> ByUpperName;

    const Column *find(const QString &name) const {
        const int i = ByUpperName.value(name.toUpper(), -1);
        return i < 0 ? nullptr : &Columns[i];
    }
};

// A program does not change a table's columns while it runs: what the
// system tables say of them is read once, not for every read and apply.
struct TSQLProvider::Schema {
    // The four values the cache was built for; a difference in any of them makes schema read the
    // tables again.
    QString ConnectionName;
    QString DatabaseName;
    QString TableName;
    QStringList KeyFieldsGiven;
    TSQLProvider::Table Layout;
    // The key columns in the table's own spelling.
    QStringList Keys;
    // Text lengths come from the table where possible: the driver reports
    // them in bytes of the connection's character set.
    int BytesPerChar = 1;
    // Empty when the attachment query returns no row, in which case text blobs decode as Latin-1.
    QString Charset;
};

namespace {

// Embedded quotes are doubled: my"t becomes "my""t". A quoted name matches the stored name
// exactly, case included.
QString quoted(const QString &identifier) {
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

[[noreturn]] void raiseQueryError(const QString &what, const QSqlQuery &query) {
    const QSqlError error = query.lastError();
    // The engine's own message is preferred over the driver's summary.
    throw EFirebirdError(what + QStringLiteral(": ") +
                         (error.databaseText().isEmpty() ? error.text() : error.databaseText()));
}

// Values bind to the '?' markers in list order; a prepare or exec failure raises EFirebirdError
// prefixed with what.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QString &what) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        raiseQueryError(what, query);
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        raiseQueryError(what, query);
    return query;
}

bool isLongField(TFieldType type) {
    // Long fields are never used to locate rows.
    return isBinaryFieldType(type) || type == ftMemo || type == ftWideMemo;
}

// A typed null, so that the driver binds the right parameter type.
QVariant bindValue(const TFieldDef &def, const QVariant &value) {
    if (value.isValid() && !value.isNull())
        return value;
    // QVariant of a meta type gives a null of that type: an ftInteger field yields a null int.
    return QVariant(fieldValueType(def.DataType));
}

// Text as the connection delivers text blobs.
QString decodeText(const QByteArray &bytes, bool utf8) {
    // Text blobs arrive as raw bytes of the connection's character set.
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace

TSQLProvider::TSQLProvider(const QString &name)
    : TCustomProvider(name) {}

QString TSQLProvider::RecordChangedMessage() {
    return QStringLiteral("Record not found or changed by another user");
}

QSqlDatabase TSQLProvider::openDatabase() const {
    // The false argument finds the connection without opening it; an unknown name or a closed
    // connection raises.
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(
            QStringLiteral("%1: database connection '%2' is not open").arg(Name(), FConnectionName));
    return db;
}

TSQLProvider::Table TSQLProvider::readTable(const QSqlDatabase &db) const {
    Table table;
    // Exact name first (a quoted mixed-case table), then the usual upper-case one.
    for (const QString &candidate : {FTableName, FTableName.toUpper()}) {
        QSqlQuery found = run(db,
                              QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                             "WHERE RDB$RELATION_NAME = ?"),
                              {candidate}, Name());
        if (found.next()) {
            table.Name = found.value(0).toString();
            break;
        }
    }
    // Neither spelling found: the table name is wrong for this database.
    if (table.Name.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: table '%2' not found").arg(Name(), FTableName));

    // Columns come in their table order, names trimmed of padding.
    QSqlQuery columns =
        run(db,
            QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
                           "F.RDB$CHARACTER_LENGTH, "
                           "CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
                           "CASE WHEN RF.RDB$IDENTITY_TYPE IS NULL THEN 0 ELSE 1 END "
                           "FROM RDB$RELATION_FIELDS RF "
                           "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                           "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"),
            {table.Name}, Name());
    while (columns.next()) {
        Column c;
        c.Name = columns.value(0).toString();
        c.FieldType = columns.value(1).toInt();
        c.SubType = columns.value(2).toInt();
        c.CharLength = columns.value(3).toInt();
        c.Computed = columns.value(4).toInt() != 0;
        c.Identity = columns.value(5).toInt() != 0;
        // The index is taken before the append, so it is the new column's position.
        table.ByUpperName.insert(c.Name.toUpper(), int(table.Columns.size()));
        table.Columns << c;
    }
    return table;
}

QStringList TSQLProvider::effectiveKeyFields(const QSqlDatabase &db, const Table &table) const {
    QStringList keys;
    // Given key fields are checked against the table and stored in its spelling; one unknown name
    // raises.
    if (!FKeyFields.isEmpty()) {
        for (const QString &key : FKeyFields) {
            const Column *c = table.find(key);
            if (!c)
                throw EDatabaseError(
                    QStringLiteral("%1: key field '%2' is not a column of %3").arg(Name(), key, table.Name));
            keys << c->Name;
        }
        return keys;
    }
    // Without given key fields the primary key is used; a table with no primary key yields an
    // empty list.
    const QSqlIndex primary = db.primaryIndex(table.Name);
    for (int i = 0; i < primary.count(); ++i)
        keys << primary.fieldName(i);
    return keys;
}

const TSQLProvider::Schema &TSQLProvider::schema(const QSqlDatabase &db, bool fresh) {
    // A fresh read is forced by passing fresh, whatever the four values say.
    if (!fresh && FSchema && FSchema->ConnectionName == FConnectionName &&
        FSchema->DatabaseName == db.databaseName() && FSchema->TableName == FTableName &&
        FSchema->KeyFieldsGiven == FKeyFields)
        return *FSchema;
    auto known = std::make_shared<Schema>();
    known->ConnectionName = FConnectionName;
    known->DatabaseName = db.databaseName();
    known->TableName = FTableName;
    known->KeyFieldsGiven = FKeyFields;
    // With no table name, layout and keys stay empty; only the character set is read.
    if (!FTableName.isEmpty()) {
        known->Layout = readTable(db);
        known->Keys = effectiveKeyFields(db, known->Layout);
    }
    // The monitoring table gives the character set of this attachment, not the database's default.
    QSqlQuery cs = run(db,
                       QStringLiteral("SELECT CS.RDB$BYTES_PER_CHARACTER, TRIM(CS.RDB$CHARACTER_SET_NAME) "
                                      "FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS CS "
                                      "ON CS.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
                                      "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                       {}, Name());
    if (cs.next()) {
        // At least 1, so a null or zero never causes a division by zero in readRows.
        known->BytesPerChar = qMax(1, cs.value(0).toInt());
        known->Charset = cs.value(1).toString();
    }
    // Replaces the cached Schema; readRows takes a new pointer after a fresh read.
    FSchema = std::move(known);
    return *FSchema;
}

TDataPacket TSQLProvider::GetData(QVariant &ownerData) {
    Q_UNUSED(ownerData);
    TDataPacket packet;
    // Collects every row in memory.
    readRows([&](const TFieldDefs &defs) { packet.FieldDefs = defs; },
             [&](const TRowValues &row) { packet.Rows << row; });
    return packet;
}

QByteArray TSQLProvider::GetDataBinary(QVariant &ownerData, int &rowCount) {
    Q_UNUSED(ownerData);
    // Each row goes into the packet as it is read; none is kept.
    std::optional<TDataPacketBinaryWriter> writer;
    readRows([&](const TFieldDefs &defs) { writer.emplace(defs); },
             [&](const TRowValues &row) { writer->AddRow(row); });
    // readRows returned normally, so the fields callback has run and the writer exists.
    rowCount = writer->RowCount();
    return writer->Finish();
}

void TSQLProvider::readRows(const std::function<void(const TFieldDefs &)> &fields,
                            const std::function<void(const TRowValues &)> &row) {
    const QSqlDatabase db = openDatabase();
    if (FSQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: no SQL statement").arg(Name()));

    // The schema is read before the statement runs.
    const Schema *known = &schema(db);
    QSqlQuery query = run(db, FSQL, {}, Name());
    const QSqlRecord record = query.record();
    // A column the table did not have when it was read: the table has
    // changed since, so it is read again.
    if (!FTableName.isEmpty()) {
        // Any result column without a table column of the same name forces one fresh read.
        for (int i = 0; i < record.count(); ++i) {
            if (!known->Layout.find(record.fieldName(i))) {
                known = &schema(db, true);
                break;
            }
        }
    }
    const Table &table = known->Layout;
    const QStringList &keys = known->Keys;
    const int bytesPerChar = known->BytesPerChar;
    // Both names are Unicode sets whose text blobs decode as UTF-8.
    const bool utf8 =
        known->Charset == QLatin1String("UTF8") || known->Charset == QLatin1String("UNICODE_FSS");
    TFieldDefs defs;
    QList<bool> padded; // CHAR columns: the driver pads them to their byte length
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const Column *column = table.find(field.name());
        TFieldDef def;
        def.Name = field.name();
        def.Required = field.requiredStatus() == QSqlField::Required;
        switch (field.metaType().id()) {
        case QMetaType::Int:
            // Int covers SMALLINT and INTEGER; the describe type tells them apart.
            def.DataType = (field.typeID() & ~1) == sql_short ? ftSmallint : ftInteger;
            break;
        case QMetaType::LongLong:
            def.DataType = ftLargeint;
            break;
        case QMetaType::Double:
            def.DataType = ftFloat;
            break;
        case QMetaType::QString:
            def.DataType = ftString;
            // Size is counted in characters. The table's CHARACTER_LENGTH comes first, else the
            // driver's byte length rounded up: a 40-byte field over UTF8 (4 bytes per character)
            // gives (40 + 3) / 4 = 10, and length 0 gives 1.
            def.Size = column && column->CharLength > 0
                           ? column->CharLength
                           : qMax(1, (field.length() + bytesPerChar - 1) / bytesPerChar);
            break;
        case QMetaType::QDateTime:
            def.DataType = ftDateTime;
            break;
        case QMetaType::QDate:
            def.DataType = ftDate;
            break;
        case QMetaType::QTime:
            def.DataType = ftTime;
            break;
        case QMetaType::Bool:
            def.DataType = ftBoolean;
            break;
        case QMetaType::QByteArray:
            // Only a text blob of a known table column becomes a memo; every other byte array is a
            // binary blob.
            def.DataType = column && column->FieldType == blr_blob && column->SubType == blob_sub_type_text
                               ? ftMemo
                               : ftBlob;
            break;
        default:
            // One unsupported column stops the whole read before any row is delivered.
            throw EDatabaseError(QStringLiteral("%1: field '%2' has a type the dataset cannot hold (%3)")
                                     .arg(Name(), def.Name, QString::fromLatin1(field.metaType().name())));
        }
        // Every field may be written and used to locate rows unless a case below narrows that.
        TProviderFlags flags = TProviderFlags(pfInUpdate) | pfInWhere;
        if (isLongField(def.DataType))
            flags &= ~TProviderFlags(pfInWhere);
        // With a table name, a column not stored in it (an expression, a joined or computed
        // column) gets no flags; without a table name every field keeps the defaults.
        if (!FTableName.isEmpty() && (!column || column->Computed)) {
            // Not stored in the table: shown, never written.
            flags = {};
            def.ReadOnly = true;
        } else if (column && keys.contains(column->Name, Qt::CaseInsensitive)) {
            // Keys lose pfInUpdate, so an update never sets a key.
            flags = TProviderFlags(pfInKey) | pfInWhere;
        } else if (column && column->Identity) {
            // An identity column is not written but still locates rows.
            flags &= ~TProviderFlags(pfInUpdate);
        }
        def.ProviderFlags = flags;
        defs.Add(def);
        // padded runs parallel to defs, one entry per field.
        padded << ((field.typeID() & ~1) == sql_text);
    }

    fields(defs);
    const int count = defs.Count();
    // One buffer is reused for every row; each slot is overwritten, so the row callback must copy
    // what it keeps.
    TRowValues values(count);
    while (query.next()) {
        for (int i = 0; i < count; ++i) {
            QVariant v = query.value(i);
            if (v.isNull()) {
                // Nulls become invalid variants and skip coerce.
                values[i] = QVariant();
                continue;
            }
            const TFieldDef &def = defs[i];
            // CHAR values lose their trailing spaces: 'AB' in a CHAR(5) arrives as "AB   " and is
            // kept as "AB". Spaces the stored value ended with go too.
            if (padded[i]) {
                QString text = v.toString();
                qsizetype end = text.size();
                while (end > 0 && text.at(end - 1) == u' ')
                    --end;
                text.truncate(end);
                v = text;
            } else if (def.DataType == ftMemo) {
                v = decodeText(v.toByteArray(), utf8);
            }
            values[i] = def.coerce(v);
        }
        row(values);
    }
    // A fetch error surfaces after the loop, when the rows before it have already reached the
    // callback.
    if (query.lastError().isValid())
        raiseQueryError(Name(), query);
}

TApplyResult TSQLProvider::ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) {
    Q_UNUSED(ownerData);
    TApplyResult result;
    // An empty delta returns before any connection is looked up.
    if (delta.isEmpty())
        return result;
    QSqlDatabase db = openDatabase();
    if (FTableName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: no table to apply changes to").arg(Name()));
    const Schema &known = schema(db);
    const Table &table = known.Layout;
    const QStringList &keys = known.Keys;

    // Delta columns that are stored in the table, by their real column names.
    const TFieldDefs &defs = delta.FieldDefs;
    // Null for delta fields the table lacks; columns and isKey run parallel to defs.
    QList<const Column *> columns;
    QList<bool> isKey;
    for (const TFieldDef &def : defs) {
        const Column *c = table.find(def.Name);
        columns << c;
        isKey << (c && keys.contains(c->Name, Qt::CaseInsensitive));
    }
    // A field the provider would write or look rows up by, but which the
    // table does not have, is a mistake in the change set: storing the rest
    // of it would report a change as made that was not. Fields the packet
    // marked as shown only (no provider flags) are left out as before.
    QStringList unknownFields;
    // Fields with no provider flags are shown only and ignored here.
    for (int i = 0; i < defs.Count(); ++i)
        if (!columns[i] && defs[i].ProviderFlags != TProviderFlags())
            unknownFields << defs[i].Name;
    // Delta positions of the keys in key order; a key missing from the delta is left out, which
    // the size check below catches.
    QList<int> keyColumns;
    for (const QString &key : keys) {
        const int i = defs.IndexOf(key);
        if (i >= 0)
            keyColumns << i;
    }
    // A delta of inserts only needs no key.
    const bool needsWhere = std::any_of(delta.Rows.begin(), delta.Rows.end(),
                                        [](const TDelta::Row &r) { return r.UpdateKind != ukInsert; });
    // Example: keys {ID} with no ID field in the delta give keyColumns of size 0 against 1, which
    // raises before any transaction starts. All-columns mode tolerates missing keys.
    if (needsWhere && FUpdateMode == upWhereKeyOnly && (keys.isEmpty() || keyColumns.size() != keys.size()))
        throw EDatabaseError(
            QStringLiteral("%1: no key fields to locate rows of %2").arg(Name(), table.Name));

    auto writable = [&](int i) {
        const Column *c = columns[i];
        return c && !c->Computed && !c->Identity && !isKey[i] && defs[i].ProviderFlags.testFlag(pfInUpdate);
    };
    // where values are appended after the SET values, matching the order of the '?' markers. A
    // null old value needs IS NULL, since "= NULL" never matches. Example: old ID 7 gives WHERE
    // "ID" = ? with 7 bound.
    auto whereClause = [&](const TRowValues &old, QVariantList &values) {
        QStringList terms;
        auto add = [&](int i) {
            // Old values shorter than defs count as null.
            const QVariant v = i < old.size() ? old[i] : QVariant();
            if (!v.isValid() || v.isNull()) {
                terms << quoted(columns[i]->Name) + QStringLiteral(" IS NULL");
            } else {
                terms << quoted(columns[i]->Name) + QStringLiteral(" = ?");
                values << v;
            }
        };
        if (FUpdateMode == upWhereKeyOnly) {
            for (int i : keyColumns)
                add(i);
        } else {
            // All-columns mode takes every stored, non-computed, short field that is a key or
            // flagged pfInWhere.
            for (int i = 0; i < defs.Count(); ++i) {
                if (columns[i] && !columns[i]->Computed && !isLongField(defs[i].DataType) &&
                    (isKey[i] || defs[i].ProviderFlags.testFlag(pfInWhere)))
                    add(i);
            }
        }
        // Refusing an empty clause keeps an UPDATE or DELETE from touching every row.
        if (terms.isEmpty())
            throw EDatabaseError(
                QStringLiteral("%1: no fields to locate a row of %2").arg(Name(), table.Name));
        return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    };

    auto applyRow = [&](const TDelta::Row &row) {
        // Raised for each row, so every row records the error and the delta is rolled back.
        if (!unknownFields.isEmpty())
            throw EDatabaseError(QStringLiteral("%1: %2 has no field %3")
                                     .arg(Name(), table.Name, unknownFields.join(QStringLiteral(", "))));
        QString sql;
        QVariantList values;
        switch (row.UpdateKind) {
        case ukInsert: {
            QStringList names;
            for (int i = 0; i < defs.Count(); ++i) {
                const QVariant v = i < row.NewValues.size() ? row.NewValues[i] : QVariant();
                // Nulls are left out so that column defaults apply.
                if (!writable(i) || !v.isValid() || v.isNull())
                    continue;
                names << quoted(columns[i]->Name);
                values << v;
            }
            // Example: writable fields A and B give INSERT INTO "T" ("A", "B") VALUES (?, ?); none
            // at all gives DEFAULT VALUES.
            sql = names.isEmpty()
                      ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table.Name))
                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoted(table.Name), names.join(QStringLiteral(", ")),
                                 QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            // An insert returns here, without the WHERE clause or the affected-row check below.
            run(db, sql, values, table.Name);
            return;
        }
        case ukModify: {
            QStringList sets;
            for (int i = 0; i < defs.Count(); ++i) {
                if (!writable(i))
                    continue;
                const QVariant v = i < row.NewValues.size() ? row.NewValues[i] : QVariant();
                // The Changed bits decide where present; past their size the new value is compared
                // with the old one.
                const bool changed = i < row.Changed.size()
                                         ? row.Changed.testBit(i)
                                         : v != (i < row.OldValues.size() ? row.OldValues[i] : QVariant());
                if (!changed)
                    continue;
                sets << quoted(columns[i]->Name) + QStringLiteral(" = ?");
                // A null is bound typed so that the driver picks the column's parameter type.
                values << bindValue(defs[i], v);
            }
            if (sets.isEmpty()) {
                // A row with nothing to write is skipped, and its WHERE is never checked, unless
                // FTouchUnchangedRows is set.
                if (!FTouchUnchangedRows)
                    return;
                // A column set to itself: no value changes, not even one a
                // concurrent writer stored since this row was read.
                for (int i = 0; i < defs.Count() && sets.isEmpty(); ++i) {
                    if (columns[i] && !columns[i]->Computed && !columns[i]->Identity && !isKey[i])
                        sets << quoted(columns[i]->Name) + QStringLiteral(" = ") + quoted(columns[i]->Name);
                }
                if (sets.isEmpty())
                    return;
            }
            sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table.Name), sets.join(QStringLiteral(", ")));
            break;
        }
        case ukDelete:
            sql = QStringLiteral("DELETE FROM %1").arg(quoted(table.Name));
            break;
        }
        sql += whereClause(row.OldValues, values);
        const QSqlQuery query = run(db, sql, values, table.Name);
        // 0 rows means the row is gone or its located values changed; more than 1 means the
        // locating fields are not unique. Either error leads to a rollback below.
        const int affected = query.numRowsAffected();
        if (affected == 0)
            throw EDatabaseError(RecordChangedMessage());
        if (affected > 1)
            throw EDatabaseError(
                QStringLiteral("%1 rows of %2 match one changed record").arg(affected).arg(table.Name));
    };

    // One explicit transaction for the whole delta.
    if (!db.transaction())
        throw EFirebirdError(
            QStringLiteral("%1: cannot start a transaction: %2").arg(Name(), db.lastError().text()));
    try {
        for (int i = 0; i < delta.Count(); ++i) {
            // A rejected row is recorded with its index and the loop goes on. A negative maxErrors
            // means no limit; otherwise the loop stops once the errors exceed it, so maxErrors 0
            // stops at the first.
            try {
                applyRow(delta.Rows[i]);
            } catch (const Exception &e) {
                TUpdateError error;
                error.Row = i;
                error.Message = e.message();
                error.ErrorClass = e.className();
                result.Errors << error;
                if (maxErrors >= 0 && result.Errors.size() > maxErrors)
                    break;
            }
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    // All rows or none: any rejected row undoes the whole delta.
    if (!result.Errors.isEmpty()) {
        db.rollback();
        result.Committed = false;
        return result;
    }
    // A failed commit is rolled back before it is reported.
    if (!db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        throw EFirebirdError(QStringLiteral("%1: cannot commit: %2").arg(Name(), text));
    }
    return result;
}
