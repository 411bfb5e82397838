/*
 * Reads and writes a dataset packet in a little-endian binary form. The form is a signature, a
 * format version, the field definitions, the packet params, a row count, and then each row as a
 * null bitmask followed by its non-null values, with a CRC-32 of all preceding bytes at the end.
 * TDataPacketBinaryWriter builds the bytes one row at a time, so a caller can stream rows without
 * holding a whole packet, and Write feeds it a packet's rows. Read checks the checksum before
 * parsing and bounds every count by the bytes left, so damaged input raises EDatabaseError.
 */
#include "DataPacketBinary.h"

#include "DatabaseError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <array>
#include <cstring>
#include <utility>

namespace {

// Read accepts exactly this version and raises for any other, so a change to the layout needs a
// new value here.
constexpr quint32 FormatVersion = 1;
constexpr char SignatureBytes[8] = {'T', 'S', 'R', 'D', 'S', 'E', 'T', '\x1A'};

// Type codes on disk; fixed, whatever the order of TFieldType.
struct TypeCode {
    TFieldType type;
    quint8 code;
};
// codeOf and typeOf scan this table linearly. A type missing from it gets code 0, which the writer
// refuses, and an unlisted code reads as ftUnknown, which Read refuses. Codes and types must each
// stay unique, or one direction picks the first match.
constexpr TypeCode TypeCodes[] = {
    {ftString, 1},    {ftWideString, 2}, {ftGuid, 3},         {ftSmallint, 4}, {ftInteger, 5},
    {ftWord, 6},      {ftShortint, 7},   {ftByte, 8},         {ftAutoInc, 9},  {ftLargeint, 10},
    {ftFloat, 11},    {ftCurrency, 12},  {ftBCD, 13},         {ftFMTBcd, 14},  {ftBoolean, 15},
    {ftDate, 16},     {ftTime, 17},      {ftDateTime, 18},    {ftBlob, 19},    {ftMemo, 20},
    {ftWideMemo, 21}, {ftGraphic, 22},   {ftTypedBinary, 23}, {ftBytes, 24},   {ftVarBytes, 25},
};

quint8 codeOf(TFieldType type) {
    for (const TypeCode &t : TypeCodes) {
        if (t.type == type)
            return t.code;
    }
    return 0;
}

TFieldType typeOf(quint8 code) {
    for (const TypeCode &t : TypeCodes) {
        if (t.code == code)
            return t.type;
    }
    return ftUnknown;
}

// CRC-32 (the zlib polynomial), eight bytes a step ("slicing by 8"): a
// table of a megabyte-sized packet is checked in about a millisecond.
quint32 crc32(const char *data, qsizetype size) {
    using Tables = std::array<std::array<quint32, 256>, 8>;
    // Built once on first use, since a function-local static is initialized once even with
    // threads. t[0] is the byte-at-a-time table, and each t[s] gives the effect of a byte followed
    // by s zero bytes; this lets the main loop fold eight bytes per step.
    static const Tables tables = [] {
        Tables t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i) {
            for (size_t s = 1; s < t.size(); ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
        return t;
    }();
    const auto *p = reinterpret_cast<const quint8 *>(data);
    // Starting at all ones and inverting at the end gives the standard CRC-32 value, so any
    // ordinary CRC-32 routine computes the same trailer.
    quint32 crc = 0xFFFFFFFFu;
    for (; size >= 8; size -= 8, p += 8) {
        // The running CRC is folded into the first four bytes, which are read little-endian
        // whatever the host order; the second four bytes are looked up as they are.
        const quint32 lo = qFromLittleEndian<quint32>(p) ^ crc;
        const quint32 hi = qFromLittleEndian<quint32>(p + 4);
        crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
              tables[4][lo >> 24] ^ tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^
              tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
    }
    // The 0 to 7 bytes left after the eight-byte steps are handled one at a time with the first
    // table; for example, a 19-byte buffer leaves 3.
    for (; size > 0; --size, ++p)
        crc = tables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Appends values to the referenced byte array; every multi-byte number goes out little-endian, so
// files read the same on any host.
class Writer {
public:
    explicit Writer(QByteArray &to)
        : out(to) {}
    QByteArray &out;

    template <typename T> void put(T value) {
        // A signed value is converted to the unsigned type of the same size before byte-swapping.
        // So -1 as qint32 writes four 0xFF bytes, and Reader::get casts them back to -1.
        const auto v = qToLittleEndian(static_cast<std::make_unsigned_t<T>>(value));
        out.append(reinterpret_cast<const char *>(&v), qsizetype(sizeof v));
    }
    // The double's bits are stored unchanged, so NaN and infinities round-trip.
    void putDouble(double value) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    // A 32-bit length prefix then the raw bytes, the layout that getBytes and getString read back.
    void putBytes(const QByteArray &bytes) {
        put(quint32(bytes.size()));
        out.append(bytes);
    }
    void putString(const QString &text) {
        // Most texts are short ASCII: written in place, without a temporary.
        const qsizetype length = text.size();
        const QChar *chars = text.constData();
        qsizetype i = 0;
        // Finds the first non-ASCII character. If there is none, the UTF-16 code units equal the
        // UTF-8 bytes and can be narrowed one by one.
        while (i < length && chars[i].unicode() < 0x80)
            ++i;
        if (i < length) {
            putBytes(text.toUtf8());
            return;
        }
        // Same layout as the UTF-8 path: here the length is both the character count and the byte
        // count, because every character is below 0x80.
        put(quint32(length));
        const qsizetype at = out.size();
        out.resize(at + length);
        char *to = out.data() + at;
        for (qsizetype k = 0; k < length; ++k)
            to[k] = char(chars[k].unicode());
    }
};

// Reads from a buffer without copying it and stops at FEnd rather than the buffer's size, so the
// trailing checksum is never read as data. Every read goes through need, so a short buffer raises
// EDatabaseError with the source name and byte offset.
class Reader {
public:
    Reader(const QByteArray &data, qsizetype end, const QString &source)
        : FData(data.constData())
        , FEnd(end)
        , FSource(source) {}

    [[noreturn]] void fail(const QString &detail) const {
        throw EDatabaseError(
            QStringLiteral("%1: damaged dataset file: %2 (at byte %3)").arg(FSource, detail).arg(FPos));
    }
    // Negative counts fail too. The check subtracts rather than adds, so a huge n cannot overflow
    // FPos + n.
    void need(qsizetype n) const {
        if (n < 0 || FEnd - FPos < n)
            fail(QStringLiteral("unexpected end of data"));
    }
    template <typename T> T get() {
        need(sizeof(T));
        // Read as the unsigned type and cast back, mirroring Writer::put.
        const auto v = qFromLittleEndian<std::make_unsigned_t<T>>(FData + FPos);
        FPos += sizeof(T);
        return static_cast<T>(v);
    }
    double getDouble() {
        const quint64 bits = get<quint64>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QByteArray getBytes() {
        const quint32 size = get<quint32>();
        // The length is checked against the bytes left before anything is allocated, so a damaged
        // length such as 0xFFFFFFFF fails at once.
        need(qsizetype(size));
        QByteArray bytes(FData + FPos, qsizetype(size));
        FPos += size;
        return bytes;
    }
    QString getString() {
        const quint32 size = get<quint32>();
        need(qsizetype(size));
        const QByteArrayView bytes(FData + FPos, qsizetype(size));
        FPos += size;
        // Invalid UTF-8 raises instead of being decoded into replacement characters.
        if (!bytes.isValidUtf8())
            fail(QStringLiteral("invalid text"));
        return QString::fromUtf8(bytes);
    }
    // The next n bytes, in place.
    const char *take(qsizetype n) {
        need(n);
        const char *at = FData + FPos;
        FPos += n;
        return at;
    }
    qsizetype position() const { return FPos; }
    qsizetype remaining() const { return FEnd - FPos; }

private:
    const char *FData;
    qsizetype FEnd;
    qsizetype FPos = 0;
    QString FSource;
};

// Writes one non-null value, and the layout per type must match readValue below. The integer types
// through ftAutoInc share a 32-bit slot, ftLargeint takes 64 bits, and the decimal types are
// stored as doubles.
void writeValue(Writer &w, TFieldType type, const QVariant &v) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        w.put(qint32(v.toInt()));
        break;
    case ftLargeint:
        w.put(qint64(v.toLongLong()));
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        w.putDouble(v.toDouble());
        break;
    case ftBoolean:
        w.put(quint8(v.toBool() ? 1 : 0));
        break;
    // A date is stored as its Julian day number, and a time as its milliseconds since midnight;
    // for example, 01:00:00.500 is 3600500.
    case ftDate:
        w.put(qint64(v.toDate().toJulianDay()));
        break;
    case ftTime:
        w.put(qint32(v.toTime().msecsSinceStartOfDay()));
        break;
    case ftDateTime: {
        const QDateTime dt = v.toDateTime();
        w.put(qint64(dt.date().toJulianDay()));
        w.put(qint32(dt.time().msecsSinceStartOfDay()));
        break;
    }
    // Any other type: binary field types as length-prefixed bytes, everything else as text.
    default:
        if (isBinaryFieldType(type))
            w.putBytes(v.toByteArray());
        else
            w.putString(v.toString());
    }
}

// Decides a field's null bit. An invalid or null variant, or a date or time whose value is not
// valid, is written as null and takes no bytes in the row.
bool isNull(TFieldType type, const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return true;
    switch (type) {
    case ftDate:
        return !v.toDate().isValid();
    case ftTime:
        return !v.toTime().isValid();
    case ftDateTime:
        return !v.toDateTime().isValid();
    default:
        return false;
    }
}

QDate readDate(Reader &r) {
    const qint64 day = r.get<qint64>();
    const QDate date = QDate::fromJulianDay(day);
    // An out-of-range day number gives an invalid date, which counts as damage rather than being
    // read back as null.
    if (!date.isValid())
        r.fail(QStringLiteral("invalid date"));
    return date;
}

QTime readTime(Reader &r) {
    const qint32 ms = r.get<qint32>();
    // 86400000 is the number of milliseconds in a day, so valid values run from 0 to 86399999.
    if (ms < 0 || ms >= 86400000)
        r.fail(QStringLiteral("invalid time"));
    return QTime::fromMSecsSinceStartOfDay(ms);
}

// Mirrors writeValue type by type; the 32-bit integer types and text pass through the field
// definition's coerce.
QVariant readValue(Reader &r, const TFieldDef &def) {
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        return def.coerce(int(r.get<qint32>()));
    case ftLargeint:
        return qlonglong(r.get<qint64>());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return r.getDouble();
    case ftBoolean: {
        const quint8 b = r.get<quint8>();
        // The writer only writes 0 and 1, so any other byte is damage.
        if (b > 1)
            r.fail(QStringLiteral("invalid boolean"));
        return b == 1;
    }
    case ftDate:
        return readDate(r);
    case ftTime:
        return readTime(r);
    case ftDateTime: {
        // The date is read into a local first because the evaluation order of function arguments
        // is unspecified, and on disk the date precedes the time.
        const QDate date = readDate(r);
        return QDateTime(date, readTime(r));
    }
    default:
        if (isBinaryFieldType(def.DataType))
            return r.getBytes();
        return def.coerce(r.getString());
    }
}

} // namespace

// Every binary packet starts with these bytes; IsBinaryPacket and Read recognise the form by them.
QByteArray TDataPacketBinary::Signature() {
    return QByteArray(SignatureBytes, sizeof SignatureBytes);
}

bool TDataPacketBinary::IsBinaryPacket(const QByteArray &data) {
    return data.startsWith(Signature());
}

// The whole-packet form of the streaming writer below; both give the same bytes for the same rows.
QByteArray TDataPacketBinary::Write(const TDataPacket &packet) {
    TDataPacketBinaryWriter writer(packet.FieldDefs, packet.Params);
    for (const TRowValues &row : packet.Rows)
        writer.AddRow(row);
    return writer.Finish();
}

// Writes the header at once. It holds the signature, version and field count, then for each field
// its name, type code, size, precision, a flags byte (1 Required, 2 ReadOnly), the provider flags
// and the attributes, then the params. FMask holds one bit per field, so 10 fields need 2 bytes.
TDataPacketBinaryWriter::TDataPacketBinaryWriter(const TFieldDefs &defs,
                                                 const QList<QPair<QString, QString>> &params)
    : FDefs(defs)
    , FMask((defs.Count() + 7) / 8, '\0') {
    Writer w(FOut);
    w.out.append(TDataPacketBinary::Signature());
    w.put(FormatVersion);
    w.put(quint32(FDefs.Count()));
    for (const TFieldDef &def : FDefs) {
        const quint8 code = codeOf(def.DataType);
        // A type outside TypeCodes raises before any row is written.
        if (code == 0)
            throw EDatabaseError(
                QStringLiteral("Field '%1' has a type a dataset file cannot hold").arg(def.Name));
        w.putString(def.Name);
        w.put(code);
        w.put(qint32(def.Size));
        w.put(qint32(def.Precision));
        w.put(quint8((def.Required ? 1 : 0) | (def.ReadOnly ? 2 : 0)));
        // Provider flags take one byte, and Read keeps only their low four bits.
        w.put(quint8(int(def.ProviderFlags)));
        w.putString(def.Attributes);
    }
    w.put(quint32(params.size()));
    for (const auto &param : params) {
        w.putString(param.first);
        w.putString(param.second);
    }
    // The row count is known at the end.
    FRowCountAt = FOut.size();
    // A placeholder for the row count, which Finish overwrites at FRowCountAt.
    w.put(quint32(0));
}

// Appends one row: the null mask, then only the non-null values in field order. Field i is bit i %
// 8 of mask byte i / 8, so a null in field 10 sets bit 2 of byte 1.
void TDataPacketBinaryWriter::AddRow(const TRowValues &row) {
    const int count = FDefs.Count();
    // The reader refuses rows without fields (they would cost no bytes).
    if (count == 0)
        throw EDatabaseError(QStringLiteral("Rows without fields cannot be stored"));
    if (row.size() != count)
        throw EDatabaseError(QStringLiteral("Row has %1 values for %2 fields").arg(row.size()).arg(count));
    Writer w(FOut);
    // The mask buffer is reused for every row, so it is cleared first.
    FMask.fill('\0');
    for (int i = 0; i < count; ++i) {
        if (isNull(FDefs[i].DataType, row[i]))
            FMask[i / 8] = char(FMask[i / 8] | (1 << (i % 8)));
    }
    w.out.append(FMask);
    // Tests the mask just built, so a value is written exactly when its bit is clear.
    for (int i = 0; i < count; ++i) {
        if (!(static_cast<quint8>(FMask[i / 8]) & (1 << (i % 8))))
            writeValue(w, FDefs[i].DataType, row[i]);
    }
    ++FRowCount;
}

// Patches the row count into its placeholder, then appends the CRC-32 of everything before it. The
// checksum comes last because it must cover the patched count. The writer's buffer is left empty
// afterwards.
QByteArray TDataPacketBinaryWriter::Finish() {
    const quint32 rows = qToLittleEndian(quint32(FRowCount));
    std::memcpy(FOut.data() + FRowCountAt, &rows, sizeof rows);
    Writer w(FOut);
    w.put(crc32(FOut.constData(), FOut.size()));
    return std::exchange(FOut, QByteArray());
}

// Any failure raises EDatabaseError naming source, so no partial packet is returned.
TDataPacket TDataPacketBinary::Read(const QByteArray &data, const QString &source) {
    const qsizetype headerSize = qsizetype(sizeof SignatureBytes) + 4;
    // The smallest accepted input is the signature, the version and the four checksum bytes.
    if (!IsBinaryPacket(data) || data.size() < headerSize + 4)
        throw EDatabaseError(QStringLiteral("%1: not a dataset file").arg(source));
    const qsizetype body = data.size() - 4;
    quint32 stored = 0;
    // The last four bytes are the stored checksum, assembled little-endian byte by byte.
    for (int i = 0; i < 4; ++i)
        stored |= quint32(static_cast<quint8>(data[body + i])) << (8 * i);
    // The checksum covers every byte before it, so damage anywhere is caught before parsing
    // starts.
    if (stored != crc32(data.constData(), body))
        throw EDatabaseError(QStringLiteral("%1: damaged dataset file: checksum mismatch").arg(source));

    Reader r(data, body, source);
    // IsBinaryPacket already matched the signature, so these reads only move past it.
    r.need(sizeof SignatureBytes);
    for (size_t i = 0; i < sizeof SignatureBytes; ++i)
        r.get<quint8>();
    const quint32 version = r.get<quint32>();
    if (version != FormatVersion)
        throw EDatabaseError(
            QStringLiteral("%1: dataset file version %2 is not supported").arg(source).arg(version));

    TDataPacket packet;
    const quint32 count = r.get<quint32>();
    // Each definition takes at least 19 bytes: refuse counts the data cannot hold.
    if (qsizetype(count) > r.remaining() / 19)
        r.fail(QStringLiteral("invalid field count"));
    // The 19 bytes of the check above are two empty string lengths (4 each), the type code (1),
    // size and precision (4 each) and the two flag bytes (1 each).
    for (quint32 i = 0; i < count; ++i) {
        TFieldDef def;
        def.Name = r.getString();
        const quint8 code = r.get<quint8>();
        def.DataType = typeOf(code);
        if (def.DataType == ftUnknown)
            throw EDatabaseError(QStringLiteral("%1: field '%2' has the unknown type code %3")
                                     .arg(source, def.Name)
                                     .arg(code));
        def.Size = r.get<qint32>();
        def.Precision = r.get<qint32>();
        // Size and precision are signed on disk, and negative values are refused.
        if (def.Size < 0 || def.Precision < 0)
            r.fail(QStringLiteral("invalid size of field '%1'").arg(def.Name));
        const quint8 flags = r.get<quint8>();
        def.Required = flags & 1;
        def.ReadOnly = flags & 2;
        def.ProviderFlags = TProviderFlags(int(r.get<quint8>() & 0x0F));
        def.Attributes = r.getString();
        // FieldDefs.Add raises EDatabaseError for a definition it refuses, and the message is
        // raised again with the file's name in front.
        try {
            packet.FieldDefs.Add(def);
        } catch (const EDatabaseError &e) {
            throw EDatabaseError(source + QStringLiteral(": ") + e.message());
        }
    }
    const quint32 params = r.get<quint32>();
    // Each parameter is two strings of at least a 4-byte length each, so it takes at least 8
    // bytes.
    if (qsizetype(params) > r.remaining() / 8)
        r.fail(QStringLiteral("invalid parameter count"));
    for (quint32 i = 0; i < params; ++i) {
        const QString name = r.getString();
        packet.Params.append({name, r.getString()});
    }
    const quint32 rows = r.get<quint32>();
    const qsizetype maskSize = (qsizetype(count) + 7) / 8;
    // Each row takes at least its null mask. A row without fields takes no
    // bytes at all, so nothing but this check would bound the count.
    if (maskSize == 0 ? rows != 0 : qsizetype(rows) > r.remaining() / maskSize)
        r.fail(QStringLiteral("invalid row count"));
    // Reserving happens only after the count has been bounded by the bytes left.
    packet.Rows.reserve(qsizetype(rows));
    for (quint32 n = 0; n < rows; ++n) {
        const char *mask = r.take(maskSize);
        // The row starts as count invalid QVariants, so fields whose mask bit is set stay null.
        TRowValues row(static_cast<qsizetype>(count));
        for (quint32 i = 0; i < count; ++i) {
            if (!(static_cast<quint8>(mask[i / 8]) & (1 << (i % 8))))
                row[i] = readValue(r, packet.FieldDefs[int(i)]);
        }
        packet.Rows.append(std::move(row));
    }
    // Every byte up to the checksum must be consumed; leftover bytes mean the counts and the data
    // disagree.
    if (r.remaining() != 0)
        r.fail(QStringLiteral("data after the last row"));
    return packet;
}
