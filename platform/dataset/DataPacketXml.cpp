/*
 * Converts a TDataPacket to and from XML data-packet text. Writing builds the bytes directly: a
 * FIELD element per field definition, chosen through xmlTypeOf, then one PARAMS element, then one
 * self-closing ROW per row whose attributes are escaped or formatted values. Reading runs a
 * hand-written pull parser over the raw bytes. readProlog settles the encoding, next and readTag
 * step from tag to tag, and parse walks DATAPACKET, METADATA and ROWDATA. readFields builds the
 * field slots that readRow later uses to map attributes to columns, and resolveChangeLog picks and
 * orders the current rows. Attribute values stay as pointers into the input until decoded, so the
 * input must outlive the parser.
 */
#include "DataPacketXml.h"

#include "DatabaseError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Type names

struct XmlType {
    // The XML fieldtype text; xmlTypeOf returns nullptr here for an engine type with no XML form,
    // and Write rejects such a field.
    const char *fieldType;
    const char *subType; // nullptr: none
    bool width;          // WIDTH always written
    bool widthIfSet;     // WIDTH written when Size > 0
    // DECIMALS is written from TFieldDef::Precision, and readFields reads it back into Precision
    // only for types with this flag set.
    bool decimals;
};

// Maps an engine type to the way its FIELD is written; fieldTypeOf is the reverse. The two do not
// round-trip exactly: ftBytes is written as bin.hex with no SUBTYPE, which reads back as
// ftVarBytes, and an ftBlob SUBTYPE may come from def.Attributes instead of this table.
XmlType xmlTypeOf(TFieldType type) {
    switch (type) {
    case ftString:
        return {"string", nullptr, true, false, false};
    case ftWideString:
        return {"string.uni", nullptr, true, false, false};
    case ftGuid:
        return {"string", "Guid", true, false, false};
    case ftSmallint:
        return {"i2", nullptr, false, false, false};
    case ftInteger:
        return {"i4", nullptr, false, false, false};
    case ftWord:
        return {"ui2", nullptr, false, false, false};
    case ftShortint:
        return {"i1", nullptr, false, false, false};
    case ftByte:
        return {"ui1", nullptr, false, false, false};
    case ftAutoInc:
        return {"i4", "Autoinc", false, false, false};
    case ftLargeint:
        return {"i8", nullptr, false, false, false};
    case ftFloat:
        return {"r8", nullptr, false, false, false};
    case ftCurrency:
        return {"r8", "Money", false, false, false};
    case ftBCD:
        return {"fixed", nullptr, true, false, true};
    case ftFMTBcd:
        return {"fixedFMT", nullptr, true, false, true};
    case ftBoolean:
        return {"boolean", nullptr, false, false, false};
    case ftDate:
        return {"date", nullptr, false, false, false};
    case ftTime:
        return {"time", nullptr, false, false, false};
    case ftDateTime:
        return {"dateTime", nullptr, false, false, false};
    case ftBlob:
        return {"bin.hex", "Binary", false, true, false};
    case ftMemo:
        return {"bin.hex", "Text", false, true, false};
    case ftWideMemo:
        return {"bin.hex", "WideText", false, true, false};
    case ftGraphic:
        return {"bin.hex", "Graphics", false, true, false};
    case ftTypedBinary:
        return {"bin.hex", "TypedBinary", false, true, false};
    case ftBytes:
    case ftVarBytes:
        return {"bin.hex", nullptr, true, false, false};
    case ftUnknown:
        break;
    }
    // ftUnknown, and any value without a case, gets the all-null entry that Write turns into an
    // error.
    return {nullptr, nullptr, false, false, false};
}

// Case-insensitive comparison against a null-terminated ASCII name; an empty array matches only
// the empty name.
bool sameName(const QByteArray &a, const char *b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The engine type of a FIELD; ftUnknown when there is none.
TFieldType fieldTypeOf(const QByteArray &fieldType, const QByteArray &subType) {
    if (sameName(fieldType, "string"))
        return sameName(subType, "Guid") ? ftGuid : ftString;
    if (sameName(fieldType, "string.uni"))
        return ftWideString;
    if (sameName(fieldType, "i1"))
        return ftShortint;
    if (sameName(fieldType, "ui1"))
        return ftByte;
    if (sameName(fieldType, "i2"))
        return ftSmallint;
    if (sameName(fieldType, "ui2"))
        return ftWord;
    if (sameName(fieldType, "i4"))
        return sameName(subType, "Autoinc") ? ftAutoInc : ftInteger;
    // ui4 values can exceed a 32-bit signed int, so they are held as ftLargeint, like i8.
    if (sameName(fieldType, "ui4") || sameName(fieldType, "i8"))
        return ftLargeint;
    if (sameName(fieldType, "r8"))
        return sameName(subType, "Money") ? ftCurrency : ftFloat;
    if (sameName(fieldType, "fixed"))
        return ftBCD;
    if (sameName(fieldType, "fixedFMT"))
        return ftFMTBcd;
    if (sameName(fieldType, "boolean"))
        return ftBoolean;
    if (sameName(fieldType, "date"))
        return ftDate;
    if (sameName(fieldType, "time"))
        return ftTime;
    // SQLdateTime is accepted only on read; Write always emits dateTime.
    if (sameName(fieldType, "dateTime") || sameName(fieldType, "SQLdateTime"))
        return ftDateTime;
    if (sameName(fieldType, "bin.hex")) {
        // bin.hex with no SUBTYPE becomes ftVarBytes.
        if (subType.isEmpty())
            return ftVarBytes;
        if (sameName(subType, "Text"))
            return ftMemo;
        if (sameName(subType, "WideText"))
            return ftWideMemo;
        if (sameName(subType, "Graphics"))
            return ftGraphic;
        if (sameName(subType, "TypedBinary"))
            return ftTypedBinary;
        // Formatted and Ole fold into ftBlob; readFields keeps any blob SUBTYPE other than Binary
        // in def.Attributes so that Write can emit it again.
        if (sameName(subType, "Binary") || sameName(subType, "Formatted") || sameName(subType, "Ole"))
            return ftBlob;
    }
    // A bin.hex with an unlisted SUBTYPE also ends here and is rejected by readFields.
    return ftUnknown;
}

// ---------------------------------------------------------------------------
// Writing

void appendDecimalReference(QByteArray &out, uint code) {
    // Sixteen bytes hold any uint in decimal, which needs at most ten digits.
    char buf[16];
    char *end = std::to_chars(buf, buf + sizeof buf, code).ptr;
    out.append("&#", 2);
    // Pads to at least three digits: code 9 gives "&#009;", 233 gives "&#233;", 128512 gives
    // "&#128512;".
    for (qsizetype digits = end - buf; digits < 3; ++digits)
        out.append('0');
    out.append(buf, end - buf);
    out.append(';');
}

// Escapes a UTF-16 string into pure ASCII for an attribute value. The five XML specials and the
// backslash become references. Every other character outside 0x20..0x7E, including tab, CR and LF,
// becomes a decimal reference, so the reader's blank normalisation never alters it. The output
// never holds a byte at or above 0x80, which is why Write needs no encoding declaration.
void appendEscaped(QByteArray &out, const QString &text) {
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    while (p < end) {
        const char16_t c = p->unicode();
        ++p;
        if (c >= 0x20 && c < 0x7F) {
            switch (c) {
            case u'&':
                out.append("&amp;", 5);
                break;
            case u'<':
                out.append("&lt;", 4);
                break;
            case u'>':
                out.append("&gt;", 4);
                break;
            case u'"':
                out.append("&quot;", 6);
                break;
            case u'\'':
                out.append("&apos;", 6);
                break;
            case u'\\':
                out.append("&#092;", 6);
                break;
            default:
                out.append(char(c));
            }
        } else if (QChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) {
            appendDecimalReference(out, QChar::surrogateToUcs4(c, p->unicode()));
            ++p;
        } else if (QChar::isSurrogate(c)) {
            // An unpaired surrogate is written as '?', because decode refuses references in
            // D800..DFFF.
            out.append('?');
        } else {
            appendDecimalReference(out, c);
        }
    }
}

// Overload for Latin-1 C strings such as SUBTYPE names.
void appendEscaped(QByteArray &out, const char *text) {
    appendEscaped(out, QString::fromLatin1(text));
}

template <typename Int> void appendInteger(QByteArray &out, Int value) {
    // Twenty-four bytes fit any 64-bit integer with its sign, which needs at most twenty
    // characters.
    char buf[24];
    char *end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end - buf);
}

// Writes the low two decimal digits, zero-padded. The value must be non-negative: 7 gives "07" and
// 123 gives "23".
void appendTwo(QByteArray &out, int value) {
    out.append(char('0' + value / 10 % 10));
    out.append(char('0' + value % 10));
}

void appendDate(QByteArray &out, const QDate &date) {
    const int year = date.year();
    // Years 0..9999 are padded to four digits because parseDate reads exactly four. Other years
    // are written at their natural width and will not parse back.
    if (year >= 0 && year <= 9999) {
        appendTwo(out, year / 100);
        appendTwo(out, year % 100);
    } else {
        appendInteger(out, year);
    }
    appendTwo(out, date.month());
    appendTwo(out, date.day());
}

void appendTime(QByteArray &out, const QTime &time) {
    appendTwo(out, time.hour());
    out.append(':');
    appendTwo(out, time.minute());
    out.append(':');
    appendTwo(out, time.second());
    const int ms = time.msec();
    // One digit suffices here because msec() is 0..999. The three millisecond digits follow the
    // seconds with no separator: 5 ms gives "005".
    out.append(char('0' + ms / 100));
    appendTwo(out, ms % 100);
}

// Sixteen significant digits with trailing zeros dropped, as the engine writes
// them ("2777815", "8.800000000000001"); the few doubles that need a
// seventeenth digit get it, so no value changes on the way through a file.
// Far from 1 an exponent follows ("1E20", "1.5E-7").
void appendFloat(QByteArray &out, double value) {
    if (std::isnan(value)) {
        out.append("NAN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-INF" : "INF");
        return;
    }
    char buf[64];
    // Precision 16 in general format drops trailing zeros. The value is parsed back, and only when
    // that differs is it redone with 17 digits, which always reproduces an IEEE double.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    double back = 0;
    std::from_chars(buf, result.ptr, back);
    if (back != value)
        result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    // Copies the mantissa unchanged and rewrites the exponent: for "1.5e-07" it appends 'E',
    // copies '-', skips the '0' and appends "7".
    for (char *c = buf; c < result.ptr; ++c) {
        if (*c == 'e') {
            out.append('E');
            // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7"
            ++c;
            if (*c == '-')
                out.append(*c++);
            else if (*c == '+')
                ++c;
            // Leading exponent zeros are dropped, but the last digit is always kept.
            while (c + 1 < result.ptr && *c == '0')
                ++c;
            out.append(c, result.ptr - c);
            return;
        }
        out.append(*c);
    }
}

// An ASCII-only subset of XML name characters; the colon and non-ASCII letters count as invalid,
// so the result of attributeNameOf is always ASCII.
bool isNameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(QChar c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

// The attribute name of a field in ROW elements: the field name when it is a
// plain XML name, otherwise the name with each other character made '_'.
QString attributeNameOf(const QString &name) {
    QString result = name;
    // Each invalid character becomes '_': "2nd col" gives "_nd_col", and an empty name gives "_".
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (i == 0 ? !isNameStart(result[i]) : !isNameChar(result[i]))
            result[i] = u'_';
    }
    if (result.isEmpty())
        result = QStringLiteral("_");
    return result;
}

// Formats one non-null value by field type. Integers go through toInt, except ftLargeint, which
// goes through toLongLong. Float and BCD types go through appendFloat, booleans become TRUE or
// FALSE, and binary types become base64. Text types, memos included, fall to the escaped default.
void appendRowValue(QByteArray &out, const TFieldDef &def, const QVariant &value) {
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        appendInteger(out, value.toInt());
        break;
    case ftLargeint:
        appendInteger(out, value.toLongLong());
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        appendFloat(out, value.toDouble());
        break;
    case ftBoolean:
        out.append(value.toBool() ? "TRUE" : "FALSE");
        break;
    case ftDate:
        appendDate(out, value.toDate());
        break;
    case ftTime:
        appendTime(out, value.toTime());
        break;
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        appendDate(out, dt.date());
        // A date-time at exactly midnight is written as the date alone; value reads a date-only
        // dateTime as 00:00, so the value round-trips.
        if (dt.time() != QTime(0, 0)) {
            out.append('T');
            appendTime(out, dt.time());
        }
        break;
    }
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        // Base64 with no line breaks, matching the strict decoding in value.
        out.append(value.toByteArray().toBase64());
        break;
    default:
        appendEscaped(out, value.toString());
    }
}

// Whether a value is written at all: nulls and empty texts are left out.
bool hasValue(const TFieldDef &def, const QVariant &value) {
    // Invalid dates and times count as null too. Empty text and empty binary are omitted, so an
    // empty string reads back with the attribute absent rather than as an empty string.
    if (!value.isValid() || value.isNull())
        return false;
    switch (def.DataType) {
    case ftDate:
        return value.toDate().isValid();
    case ftTime:
        return value.toTime().isValid();
    case ftDateTime:
        return value.toDateTime().isValid();
    default:
        break;
    }
    if (isTextFieldType(def.DataType))
        return !value.toString().isEmpty();
    if (isBinaryFieldType(def.DataType))
        return !value.toByteArray().isEmpty();
    return true;
}

// ---------------------------------------------------------------------------
// Reading

enum class Encoding { Utf8, Windows1252 };

// Windows-1252 bytes 0x80..0x9F; the rest match Latin-1.
const char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Offset of the first byte that breaks UTF-8, or -1 when all is valid.
qsizetype firstInvalidUtf8(const char *data, qsizetype size) {
    // Strict validation. It rejects lead bytes C0, C1 and F5..FF, overlong three- and four-byte
    // forms, surrogate code points, values above 0x10FFFF and sequences cut off at the end. For
    // example, C3 A9 decodes to 0xE9 and is valid, while E0 80 80 decodes to 0, which is below
    // 0x800, so the offset of E0 is returned.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return i;
        }
        // The last continuation byte must lie before size: at size 2, i 0 and extra 2, the check 2
        // >= 2 rejects the sequence.
        if (i + extra >= size)
            return i;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return i;
        i += extra + 1;
    }
    return -1;
}

// One attribute seen as two spans of the input buffer; name and value are not owned.
struct Attribute {
    const char *name;
    qsizetype nameSize;
    const char *value;
    qsizetype valueSize;
    // readTag clears plain on any '&', any byte of 0x80 or above, or any control byte, so the raw
    // bytes of a plain value equal its Latin-1 text and text() can skip decode.
    bool plain; // ASCII only, no references, no blanks to normalise

    QByteArray nameBytes() const { return QByteArray(name, nameSize); }
    // Exact, case-sensitive name match.
    bool nameIs(const char *text) const {
        const size_t n = std::strlen(text);
        return size_t(nameSize) == n && std::memcmp(name, text, n) == 0;
    }
    // Case-insensitive name match, used for FIELD attributes other than attrname and fieldname.
    bool nameIsNoCase(const char *text) const {
        return QByteArray::fromRawData(name, nameSize).compare(text, Qt::CaseInsensitive) == 0;
    }
};

// A single-use pull parser over one buffer; parse runs once. Every call to next overwrites the
// current-tag fields, so callers read FAttributes and the tag name before stepping on.
class Parser {
public:
    Parser(const char *data, qsizetype size, const QString &source)
        : FBegin(data)
        , FP(data)
        , FEnd(data + size)
        , FSource(source) {}

    TDataPacket parse();

private:
    enum class Token { Start, End, Eof };

    [[noreturn]] void fail(const QString &detail) const { failAt(FP, detail); }
    // The offset counts from the buffer handed to the constructor. For UTF-16 input that buffer is
    // the converted UTF-8, not the file.
    [[noreturn]] void failAt(const char *at, const QString &detail) const {
        throw EDatabaseError(QStringLiteral("%1: not a valid XML data packet: %2 (at byte %3)")
                                 .arg(FSource, detail)
                                 .arg(qlonglong(at - FBegin)));
    }
    // FRowNumber is the 1-based count of ROW elements read so far, including rows that
    // resolveChangeLog later drops.
    [[noreturn]] void failValue(const Attribute &a, const QString &detail) const {
        throw EDatabaseError(QStringLiteral("%1: row %2, field '%3': %4")
                                 .arg(FSource)
                                 .arg(FRowNumber)
                                 .arg(QString::fromUtf8(a.name, a.nameSize), detail));
    }

    void readProlog();
    Token next();
    void readTag();
    void skipElement();
    void readFields(TDataPacket &packet);
    void readParams(TDataPacket &packet);
    void readRows(const TDataPacket &packet);
    void readRow(const TDataPacket &packet);
    QString decode(const Attribute &a) const;
    QString text(const Attribute &a) const;
    QVariant value(const TFieldDef &def, const Attribute &a) const;
    // Returns a copy, since FName and FNameSize change with the next tag.
    QByteArray tagName() const { return QByteArray(FName, FNameSize); }
    // Exact, case-sensitive comparison; element names such as ROW or FIELDS must match in case.
    bool tagIs(const char *name) const {
        const size_t n = std::strlen(name);
        return size_t(FNameSize) == n && std::memcmp(FName, name, n) == 0;
    }
    void resolveChangeLog(TDataPacket &packet);

    // The start of the buffer, used only to turn positions into byte offsets in messages.
    const char *FBegin;
    // The read cursor; it only moves forward.
    const char *FP;
    const char *FEnd;
    QString FSource;
    // Set by readProlog; decode consults it only for bytes of 0x80 and above.
    Encoding FEncoding = Encoding::Utf8;

    // current tag
    const char *FTagStart = nullptr;
    // Points into the input buffer.
    const char *FName = nullptr;
    qsizetype FNameSize = 0;
    // True for "<X .../>"; skipElement then has nothing to skip.
    bool FSelfClosing = false;
    // Refilled by each readTag; the views stay valid as long as the input does.
    std::vector<Attribute> FAttributes;

    // rows
    struct FieldSlot {
        // The raw bytes of the attrname attribute. ROW attribute names are compared against them
        // byte for byte, without decoding.
        QByteArray attrName;
        TFieldDef def;
        // Short texts that repeat (dates, function names, origins) share one
        // string: keys point into the input, which outlives the parse.
        std::unordered_map<std::string_view, QVariant> repeated;
    };
    // Kept parallel to packet.FieldDefs, so slot i describes column i of each row.
    std::vector<FieldSlot> FSlots;
    // Maps attrname bytes to slot index for attributes that arrive out of field order.
    QHash<QByteArray, int> FSlotByName;
    // Every ROW in document order, before resolveChangeLog filters and reorders them.
    std::vector<TRowValues> FRows;
    // Parallel to FRows; an entry is 0 when its ROW had no RowState.
    std::vector<int> FRowStates;
    bool FHasRowStates = false;
    // The decoded CHANGE_LOG parameter; FSawChangeLog records its presence even when it is empty.
    QString FChangeLog;
    bool FSawChangeLog = false;
    qsizetype FRowNumber = 0;
    // One flag per field, cleared for each row so that an attribute naming the same field twice is
    // caught.
    std::vector<unsigned char> FSeen;
};

// Only plain texts of at most 32 bytes are cached.
constexpr qsizetype MaxSharedText = 32;
// At most 256 distinct values are cached per field. Later new values are still read but not
// cached, which bounds memory for columns of unique values.
constexpr size_t MaxSharedTexts = 256;

// The four XML blank characters.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips a UTF-8 BOM, takes the encoding from an XML declaration if one is present, and otherwise
// checks the bytes as UTF-8, falling back to Windows-1252.
void Parser::readProlog() {
    if (FEnd - FP >= 3 && std::memcmp(FP, "\xEF\xBB\xBF", 3) == 0)
        FP += 3;
    bool declared = false;
    // "<?xml" must be followed by a blank, so a processing instruction whose name merely starts
    // with xml is not taken for the declaration; FEnd - FP > 5 guarantees FP[5] exists.
    if (FEnd - FP >= 5 && std::memcmp(FP, "<?xml", 5) == 0 && FEnd - FP > 5 && isBlank(FP[5])) {
        const char *close = static_cast<const char *>(memmem(FP, size_t(FEnd - FP), "?>", 2));
        if (!close)
            fail(QStringLiteral("unterminated XML declaration"));
        const QByteArray decl(FP, close - FP);
        // "encoding" is searched for anywhere in the declaration. Its value may use either quote
        // and is compared in lowercase.
        const qsizetype at = decl.indexOf("encoding");
        if (at >= 0) {
            qsizetype i = at + 8;
            while (i < decl.size() && isBlank(decl[i]))
                ++i;
            if (i < decl.size() && decl[i] == '=')
                ++i;
            while (i < decl.size() && isBlank(decl[i]))
                ++i;
            // When "encoding" has no quoted value, the declaration counts as naming no encoding
            // and declared stays false.
            if (i < decl.size() && (decl[i] == '"' || decl[i] == '\'')) {
                const qsizetype end = decl.indexOf(decl[i], i + 1);
                if (end < 0)
                    fail(QStringLiteral("unterminated encoding name"));
                const QByteArray name = decl.mid(i + 1, end - i - 1).toLower();
                declared = true;
                // ASCII names select Utf8, as ASCII is a subset of it.
                if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
                    FEncoding = Encoding::Utf8;
                else if (name == "windows-1252" || name == "cp1252" || name == "iso-8859-1" ||
                         name == "latin1" || name == "iso8859-1")
                    FEncoding = Encoding::Windows1252;
                else
                    fail(QStringLiteral("unsupported encoding '%1'").arg(QString::fromLatin1(name)));
            }
        }
        FP = close + 2;
    }
    // Only bytes after the declaration are checked; a declared Windows-1252 file is not checked at
    // all.
    if (FEncoding == Encoding::Utf8) {
        const qsizetype bad = firstInvalidUtf8(FP, FEnd - FP);
        if (bad >= 0) {
            // Without a declaration the engine writes the ANSI code page.
            if (declared)
                failAt(FP + bad, QStringLiteral("invalid UTF-8"));
            // With no usable encoding declaration, the whole input is reread as Windows-1252
            // rather than rejected.
            FEncoding = Encoding::Windows1252;
        }
    }
}

// Moves to the next start or end tag, skipping text, comments and processing
// instructions.
Parser::Token Parser::next() {
    for (;;) {
        // Text up to the next '<' is passed over unread.
        const char *lt = static_cast<const char *>(std::memchr(FP, '<', size_t(FEnd - FP)));
        if (!lt) {
            FP = FEnd;
            return Token::Eof;
        }
        FP = lt;
        if (FEnd - FP >= 4 && std::memcmp(FP, "<!--", 4) == 0) {
            const char *close = static_cast<const char *>(memmem(FP + 4, size_t(FEnd - FP - 4), "-->", 3));
            if (!close)
                fail(QStringLiteral("unterminated comment"));
            FP = close + 3;
            continue;
        }
        if (FEnd - FP >= 9 && std::memcmp(FP, "<![CDATA[", 9) == 0) {
            const char *close = static_cast<const char *>(memmem(FP + 9, size_t(FEnd - FP - 9), "]]>", 3));
            if (!close)
                fail(QStringLiteral("unterminated CDATA section"));
            FP = close + 3;
            continue;
        }
        if (FEnd - FP >= 2 && FP[1] == '!')
            fail(QStringLiteral("document type declarations are not supported"));
        if (FEnd - FP >= 2 && FP[1] == '?') {
            const char *close = static_cast<const char *>(memmem(FP + 2, size_t(FEnd - FP - 2), "?>", 2));
            if (!close)
                fail(QStringLiteral("unterminated processing instruction"));
            FP = close + 2;
            continue;
        }
        readTag();
        return FTagStart[1] == '/' ? Token::End : Token::Start;
    }
}

// Parses one tag starting at '<'. The name runs to the first blank, '>', '/', '=' or '<'. An end
// tag may hold only blanks before '>'. Values are recorded as raw spans in either quote style, and
// the other quote may appear inside. For example, <ROW a="1" b='x&amp;y'/> gives a plain attribute
// a, a non-plain attribute b and FSelfClosing true.
void Parser::readTag() {
    FTagStart = FP;
    const bool end = FEnd - FP >= 2 && FP[1] == '/';
    FP += end ? 2 : 1;
    FName = FP;
    while (FP < FEnd && !isBlank(*FP) && *FP != '>' && *FP != '/' && *FP != '=' && *FP != '<')
        ++FP;
    FNameSize = FP - FName;
    if (FNameSize == 0)
        fail(QStringLiteral("element name expected"));
    FAttributes.clear();
    FSelfClosing = false;
    for (;;) {
        while (FP < FEnd && isBlank(*FP))
            ++FP;
        if (FP >= FEnd)
            fail(QStringLiteral("unexpected end of file in a tag"));
        if (*FP == '>') {
            ++FP;
            return;
        }
        // "/>" closes only start tags; in an end tag the '/' falls through to the error below.
        if (*FP == '/' && !end) {
            if (FEnd - FP < 2 || FP[1] != '>')
                fail(QStringLiteral("'>' expected"));
            FP += 2;
            FSelfClosing = true;
            return;
        }
        // Anything other than blanks inside an end tag is refused.
        if (end)
            fail(QStringLiteral("'>' expected"));
        Attribute a;
        a.name = FP;
        while (FP < FEnd && !isBlank(*FP) && *FP != '=' && *FP != '>' && *FP != '/' && *FP != '<' &&
               *FP != '"' && *FP != '\'')
            ++FP;
        a.nameSize = FP - a.name;
        if (a.nameSize == 0)
            fail(QStringLiteral("attribute name expected"));
        while (FP < FEnd && isBlank(*FP))
            ++FP;
        if (FP >= FEnd || *FP != '=')
            fail(QStringLiteral("'=' expected"));
        ++FP;
        while (FP < FEnd && isBlank(*FP))
            ++FP;
        if (FP >= FEnd || (*FP != '"' && *FP != '\''))
            fail(QStringLiteral("quoted value expected"));
        const char quote = *FP++;
        a.value = FP;
        bool plain = true;
        for (;;) {
            if (FP >= FEnd)
                fail(QStringLiteral("unterminated attribute value"));
            const auto c = static_cast<unsigned char>(*FP);
            if (c == static_cast<unsigned char>(quote))
                break;
            // A raw '<' is refused in a value; any other byte, quotes of the other kind included,
            // is kept.
            if (c == '<')
                fail(QStringLiteral("'<' in an attribute value"));
            if (c == '&' || c >= 0x80 || c < 0x20)
                plain = false;
            ++FP;
        }
        a.valueSize = FP - a.value;
        a.plain = plain;
        // Steps past the closing quote.
        ++FP;
        FAttributes.push_back(a);
    }
}

// Skips the content of the element whose start tag was just read.
void Parser::skipElement() {
    if (FSelfClosing)
        return;
    // Kept for the error message, because next overwrites the current tag.
    const QByteArray name = tagName();
    int depth = 1;
    while (depth > 0) {
        const Token t = next();
        if (t == Token::Eof)
            fail(QStringLiteral("unexpected end of file inside <%1>").arg(QString::fromLatin1(name)));
        if (t == Token::End)
            --depth;
        else if (!FSelfClosing)
            ++depth;
    }
}

// Turns raw attribute bytes into text. It resolves the five predefined entities and decimal or hex
// character references, and turns CR, LF and tab into a space. ASCII maps directly, and higher
// bytes are read by FEncoding. For example, "a&#233;&amp;b" gives "a", U+00E9, "&", "b".
QString Parser::decode(const Attribute &a) const {
    QString out;
    out.reserve(a.valueSize);
    const char *p = a.value;
    const char *end = a.value + a.valueSize;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '&') {
            const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
            if (!semi)
                failAt(p, QStringLiteral("unterminated reference"));
            const QByteArray ref(p + 1, semi - p - 1);
            if (ref == "amp")
                out += u'&';
            else if (ref == "lt")
                out += u'<';
            else if (ref == "gt")
                out += u'>';
            else if (ref == "quot")
                out += u'"';
            else if (ref == "apos")
                out += u'\'';
            else if (ref.startsWith('#')) {
                const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
                const char *digits = ref.constData() + (hex ? 2 : 1);
                const char *digitsEnd = ref.constData() + ref.size();
                uint code = 0;
                const auto r = std::from_chars(digits, digitsEnd, code, hex ? 16 : 10);
                // Rejects "&#;" and "&#x;" with no digits, trailing non-digits, a sign (from_chars
                // takes none), values above 0x10FFFF and surrogate values.
                if (digits == digitsEnd || r.ec != std::errc() || r.ptr != digitsEnd || code > 0x10FFFF ||
                    (code >= 0xD800 && code <= 0xDFFF))
                    failAt(p,
                           QStringLiteral("invalid character reference &%1;").arg(QString::fromLatin1(ref)));
                // Code points above 0xFFFF become a surrogate pair: 0x1F600 gives D83D DE00.
                if (code > 0xFFFF) {
                    out += QChar(QChar::highSurrogate(code));
                    out += QChar(QChar::lowSurrogate(code));
                } else {
                    out += QChar(char16_t(code));
                }
            } else {
                // Any other named entity is refused, since the parser reads no DTD that could
                // declare one.
                failAt(p, QStringLiteral("unknown entity &%1;").arg(QString::fromLatin1(ref.left(40))));
            }
            p = semi + 1;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            // Attribute-value normalisation: a line end (CR LF counts once) or tab is a blank.
            out += u' ';
            if (c == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            ++p;
        } else if (c < 0x80) {
            out += QLatin1Char(char(c));
            ++p;
        } else if (FEncoding == Encoding::Windows1252) {
            // Bytes 0x80..0x9F go through the table; 0xA0..0xFF are the Latin-1 code points.
            out += c < 0xA0 ? QChar(cp1252High[c - 0x80]) : QChar(char16_t(c));
            ++p;
        } else {
            // In Utf8 mode readProlog has already checked every byte after the declaration, so a
            // whole run of high bytes converts at once.
            const char *start = p;
            while (p < end && static_cast<unsigned char>(*p) >= 0x80)
                ++p;
            out += QString::fromUtf8(start, p - start);
        }
    }
    return out;
}

QString Parser::text(const Attribute &a) const {
    // A plain value is ASCII with nothing to resolve, so the Latin-1 conversion is exact.
    return a.plain ? QString::fromLatin1(a.value, a.valueSize) : decode(a);
}

// Reads exactly count digits and advances p past them. On failure p is left partway, and every
// caller then gives up on the whole value.
bool parseDigits(const char *&p, const char *end, int count, int &value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

// "yyyymmdd" (also "yyyy-mm-dd").
bool parseDate(const char *&p, const char *end, QDate &date) {
    int y, m, d;
    if (!parseDigits(p, end, 4, y))
        return false;
    // The first separator decides the form: once a dash follows the year, a second dash is
    // required.
    const bool dashes = p < end && *p == '-';
    if (dashes)
        ++p;
    if (!parseDigits(p, end, 2, m))
        return false;
    if (dashes && (p >= end || *p++ != '-'))
        return false;
    if (!parseDigits(p, end, 2, d))
        return false;
    // QDate refuses month 13, or day 31 in a thirty-day month, so such input fails here.
    date = QDate(y, m, d);
    return date.isValid();
}

// "hh:nn:ss" followed by up to three digits of milliseconds (also after '.').
bool parseTime(const char *&p, const char *end, QTime &time) {
    int h, n, s, ms = 0;
    if (!parseDigits(p, end, 2, h) || p >= end || *p++ != ':' || !parseDigits(p, end, 2, n) || p >= end ||
        *p++ != ':' || !parseDigits(p, end, 2, s))
        return false;
    if (p < end && (*p == '.' || *p == ','))
        ++p;
    int digits = 0;
    while (p < end && *p >= '0' && *p <= '9' && digits < 3) {
        ms = ms * 10 + (*p++ - '0');
        ++digits;
    }
    // One or two digits are fractions of a second: "5" gives 500 ms and "25" gives 250. A fourth
    // digit stops the loop and stays unread, so the caller's p != end check fails.
    for (; digits > 0 && digits < 3; ++digits)
        ms *= 10;
    time = QTime(h, n, s, ms);
    return time.isValid();
}

// Converts one attribute into its field's value. Text types are decoded, or taken directly when
// plain, and cut to Size characters. Non-plain ftString and ftMemo values pass through
// toLatin1Text, with limit Size and 0 respectively. Every other type is trimmed of spaces and
// parsed strictly; any leftover character raises EDatabaseError through failValue.
QVariant Parser::value(const TFieldDef &def, const Attribute &a) const {
    if (isTextFieldType(def.DataType)) {
        const QString s = text(a);
        switch (def.DataType) {
        case ftString:
            // A plain ftString needs only the length cut: with Size 5, "abcdefg" gives "abcde".
            return a.plain ? (def.Size > 0 && s.size() > def.Size ? s.left(def.Size) : s)
                           : toLatin1Text(s, def.Size);
        case ftMemo:
            return a.plain ? s : toLatin1Text(s, 0);
        case ftWideString:
        case ftGuid:
            return def.Size > 0 && s.size() > def.Size ? s.left(def.Size) : s;
        default:
            return s;
        }
    }
    // An empty non-text value is null, so i4="" reads as null rather than 0.
    if (a.valueSize == 0)
        return QVariant();
    // Numbers, dates and base64 are ASCII; references are allowed but unusual.
    QByteArray decoded;
    const char *p = a.value;
    const char *end = a.value + a.valueSize;
    if (!a.plain) {
        decoded = decode(a).toLatin1();
        p = decoded.constData();
        end = p + decoded.size();
    }
    // Only spaces are trimmed, but decode has already turned tabs and line ends into spaces.
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
    // Every integer type parses as 64-bit first. ftLargeint is returned as a qlonglong and the
    // others as int after a range check: ftByte "256" fails, and "+7" gives 7 because the '+' is
    // skipped before from_chars, which does not accept it.
    case ftLargeint: {
        qlonglong v = 0;
        if (p < end && *p == '+')
            ++p;
        const auto r = std::from_chars(p, end, v);
        if (p == end || r.ec != std::errc() || r.ptr != end)
            failValue(a,
                      QStringLiteral("'%1' is not an integer").arg(QString::fromLatin1(p, end - p).left(40)));
        if (def.DataType == ftLargeint)
            return v;
        // ftInteger and ftAutoInc take the full int range.
        qlonglong lo = INT_MIN, hi = INT_MAX;
        if (def.DataType == ftSmallint)
            lo = -32768, hi = 32767;
        else if (def.DataType == ftWord)
            lo = 0, hi = 65535;
        else if (def.DataType == ftShortint)
            lo = -128, hi = 127;
        else if (def.DataType == ftByte)
            lo = 0, hi = 255;
        if (v < lo || v > hi)
            failValue(a, QStringLiteral("%1 is out of range").arg(v));
        return int(v);
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        double v = 0;
        if (p < end && *p == '+')
            ++p;
        // from_chars reads the forms appendFloat writes, including E exponents and the INF and NAN
        // spellings.
        const auto r = std::from_chars(p, end, v);
        if (p == end || r.ec != std::errc() || r.ptr != end)
            failValue(a,
                      QStringLiteral("'%1' is not a number").arg(QString::fromLatin1(p, end - p).left(40)));
        return v;
    }
    case ftBoolean: {
        const QByteArray v = QByteArray::fromRawData(p, end - p);
        // Only TRUE or FALSE, in any case, are accepted; "1" or "yes" fail.
        if (v.compare("TRUE", Qt::CaseInsensitive) == 0)
            return true;
        if (v.compare("FALSE", Qt::CaseInsensitive) == 0)
            return false;
        failValue(a, QStringLiteral("'%1' is not TRUE or FALSE").arg(QString::fromLatin1(v.left(40))));
    }
    case ftDate: {
        QDate d;
        // p != end refuses trailing text, such as a time part in a date field.
        if (!parseDate(p, end, d) || p != end)
            failValue(a, QStringLiteral("not a date (yyyymmdd)"));
        return d;
    }
    case ftTime: {
        QTime t;
        if (!parseTime(p, end, t) || p != end)
            failValue(a, QStringLiteral("not a time (hh:nn:sszzz)"));
        return t;
    }
    case ftDateTime: {
        QDate d;
        // The time defaults to midnight, so a date-only value reads as 00:00, which matches how
        // appendRowValue writes midnight.
        QTime t(0, 0);
        bool ok = parseDate(p, end, d);
        if (ok && p < end) {
            // Either 'T' or a space may separate date and time.
            if (*p == 'T' || *p == ' ')
                ok = parseTime(++p, end, t);
            else
                ok = false;
        }
        if (!ok || p != end)
            failValue(a, QStringLiteral("not a date and time (yyyymmddThh:nn:sszzz)"));
        return QDateTime(d, t);
    }
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes: {
        // Any byte outside base64 makes decoding fail rather than being skipped.
        auto r = QByteArray::fromBase64Encoding(QByteArray::fromRawData(p, end - p),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            failValue(a, QStringLiteral("invalid base64 data"));
        return *std::move(r);
    }
    default:
        break;
    }
    // A type with no case here, such as ftUnknown, yields null.
    return QVariant();
}

// Reads FIELD children until </FIELDS> and skips other elements. Each FIELD appends one definition
// and one slot in the same order, keeping column and slot indices aligned. attrname and fieldname
// match case-sensitively; the other attribute names match in any case.
void Parser::readFields(TDataPacket &packet) {
    for (;;) {
        const Token t = next();
        if (t == Token::Eof)
            fail(QStringLiteral("unexpected end of file in FIELDS"));
        if (t == Token::End) {
            if (!tagIs("FIELDS"))
                failAt(FTagStart, QStringLiteral("</FIELDS> expected"));
            return;
        }
        if (!tagIs("FIELD")) {
            skipElement();
            continue;
        }
        QByteArray attrName, fieldName, fieldType, subType;
        bool hasFieldName = false;
        TFieldDef def;
        int width = 0, decimals = 0;
        for (const Attribute &a : FAttributes) {
            // attrname is kept undecoded because ROW attribute names are compared with it byte for
            // byte.
            if (a.nameIs("attrname"))
                attrName = QByteArray(a.value, a.valueSize);
            else if (a.nameIs("fieldname")) {
                fieldName = decode(a).toUtf8();
                hasFieldName = true;
            } else if (a.nameIsNoCase("fieldtype"))
                fieldType = decode(a).toLatin1();
            else if (a.nameIsNoCase("SUBTYPE"))
                subType = decode(a).toLatin1();
            else if (a.nameIsNoCase("readonly"))
                def.ReadOnly = decode(a).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            else if (a.nameIsNoCase("required"))
                def.Required = decode(a).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            else if (a.nameIsNoCase("WIDTH") || a.nameIsNoCase("DECIMALS")) {
                const QString v = decode(a).trimmed();
                bool ok = false;
                const int n = v.toInt(&ok);
                // WIDTH and DECIMALS must be non-negative integers; blanks around them are
                // allowed.
                if (!ok || n < 0)
                    failAt(a.value, QStringLiteral("invalid %1 '%2'")
                                        .arg(QString::fromLatin1(a.nameBytes()), v.left(40)));
                (a.nameIsNoCase("WIDTH") ? width : decimals) = n;
            }
        }
        // A missing or empty attrname is refused.
        if (attrName.isEmpty())
            failAt(FTagStart, QStringLiteral("FIELD without attrname"));
        // Without fieldname, the attrname bytes read as UTF-8 become the field name.
        const QString name = hasFieldName ? QString::fromUtf8(fieldName) : QString::fromUtf8(attrName);
        def.Name = name;
        def.DataType = fieldTypeOf(fieldType, subType);
        if (def.DataType == ftUnknown)
            throw EDatabaseError(
                QStringLiteral("%1: field '%2' has the unknown type '%3'%4")
                    .arg(FSource, name, QString::fromLatin1(fieldType.left(40)),
                         subType.isEmpty()
                             ? QString()
                             : QStringLiteral(" (SUBTYPE '%1')").arg(QString::fromLatin1(subType.left(40)))));
        // A blob SUBTYPE other than Binary, compared in any case, is kept: "Ole" becomes
        // Attributes "Ole", and Write emits SUBTYPE="Ole" again.
        if (def.DataType == ftBlob && !sameName(subType, "Binary"))
            def.Attributes = QString::fromLatin1(subType);
        // WIDTH sets Size only for types that write a WIDTH; for any other type it is read and
        // dropped, leaving Size 0.
        def.Size = (def.DataType == ftBCD || def.DataType == ftFMTBcd || xmlTypeOf(def.DataType).width ||
                    xmlTypeOf(def.DataType).widthIfSet)
                       ? width
                       : 0;
        // DECIMALS becomes Precision only for fixed and fixedFMT.
        def.Precision = xmlTypeOf(def.DataType).decimals ? decimals : 0;
        // Two FIELDs may share neither an attrname nor a name as FieldDefs.IndexOf compares names.
        if (FSlotByName.contains(attrName))
            failAt(FTagStart,
                   QStringLiteral("two fields with attrname '%1'").arg(QString::fromUtf8(attrName)));
        if (packet.FieldDefs.IndexOf(name) >= 0)
            throw EDatabaseError(QStringLiteral("%1: two fields named '%2'").arg(FSource, name));
        packet.FieldDefs.Add(def);
        FSlotByName.insert(attrName, int(FSlots.size()));
        FSlots.push_back({attrName, def, {}});
        // Any content nested in FIELD is skipped unread.
        skipElement();
    }
}

// Every PARAMS attribute becomes a name and decoded value pair in document order, except two.
// CHANGE_LOG is kept for resolveChangeLog. DATASET_DELTA refuses the file by its presence alone.
// Repeated PARAMS elements keep appending.
void Parser::readParams(TDataPacket &packet) {
    for (const Attribute &a : FAttributes) {
        if (a.nameIs("CHANGE_LOG")) {
            FChangeLog = decode(a);
            FSawChangeLog = true;
        } else if (a.nameIs("DATASET_DELTA")) {
            throw EDatabaseError(QStringLiteral("%1: holds a delta packet, not a dataset").arg(FSource));
        } else {
            packet.Params.append({QString::fromUtf8(a.name, a.nameSize), decode(a)});
        }
    }
    skipElement();
}

// Builds one row from the current ROW tag. A field without an attribute keeps the default value of
// TRowValues. RowState sets the row's state, and attributes naming no field are ignored.
void Parser::readRow(const TDataPacket &packet) {
    ++FRowNumber;
    const int count = packet.FieldDefs.Count();
    TRowValues row(count);
    std::fill(FSeen.begin(), FSeen.end(), 0);
    int state = 0;
    int expected = 0;
    for (const Attribute &a : FAttributes) {
        int index = -1;
        // Attributes come in field order: try the next field first.
        if (expected < count) {
            const QByteArray &n = FSlots[size_t(expected)].attrName;
            if (n.size() == a.nameSize && std::memcmp(n.constData(), a.name, size_t(a.nameSize)) == 0)
                index = expected;
        }
        if (index < 0) {
            if (a.nameIs("RowState")) {
                bool ok = false;
                state = decode(a).toInt(&ok);
                // RowState must be a non-negative integer; a row without one has state 0.
                if (!ok || state < 0)
                    failValue(a, QStringLiteral("invalid RowState"));
                FHasRowStates = true;
                continue;
            }
            index = FSlotByName.value(QByteArray::fromRawData(a.name, a.nameSize), -1);
            if (index < 0)
                continue; // not a field of this packet
        }
        if (FSeen[size_t(index)])
            failValue(a, QStringLiteral("given twice"));
        FSeen[size_t(index)] = 1;
        FieldSlot &slot = FSlots[size_t(index)];
        // Caches only plain ftString values of up to 32 bytes. Plain values are undecoded, so
        // equal raw bytes always give equal results. The key views the input bytes, so no key is
        // copied.
        if (a.plain && a.valueSize <= MaxSharedText && slot.def.DataType == ftString) {
            const std::string_view key(a.value, size_t(a.valueSize));
            const auto it = slot.repeated.find(key);
            if (it != slot.repeated.end()) {
                row[index] = it->second;
            } else {
                row[index] = value(slot.def, a);
                // Past the cap, new values are still read but not stored.
                if (slot.repeated.size() < MaxSharedTexts)
                    slot.repeated.emplace(key, row[index]);
            }
        } else {
            row[index] = value(slot.def, a);
        }
        // The next guess is the slot after this match, even when the hash found it.
        expected = index + 1;
    }
    FRows.push_back(std::move(row));
    FRowStates.push_back(state);
}

void Parser::readRows(const TDataPacket &packet) {
    // Sized once here, because the field count is fixed by the time rows are read.
    FSeen.assign(size_t(packet.FieldDefs.Count()), 0);
    for (;;) {
        const Token t = next();
        if (t == Token::Eof)
            fail(QStringLiteral("unexpected end of file in ROWDATA"));
        if (t == Token::End) {
            if (!tagIs("ROWDATA"))
                failAt(FTagStart, QStringLiteral("</ROWDATA> expected"));
            return;
        }
        if (!tagIs("ROW")) {
            skipElement();
            continue;
        }
        readRow(packet);
        // Content nested in a ROW is skipped after its attributes are read.
        skipElement(); // nested detail rows are not kept
    }
}

// Each version of a changed row stays in ROWDATA; the current rows are those
// neither superseded (1) nor deleted (2). A modified version takes the place
// of the row its chain began with, as the dataset showed it.
void Parser::resolveChangeLog(TDataPacket &packet) {
    const qsizetype n = qsizetype(FRows.size());
    std::vector<qsizetype> root(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        root[size_t(i)] = i;
    if (FSawChangeLog) {
        // Splits on spaces only; decode has already turned any tab or line end into a space.
        const QStringList parts = FChangeLog.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() % 3 != 0)
            throw EDatabaseError(QStringLiteral("%1: CHANGE_LOG is not a list of triples").arg(FSource));
        for (qsizetype i = 0; i < parts.size(); i += 3) {
            bool ok1 = false, ok2 = false, ok3 = false;
            const qlonglong row = parts[i].toLongLong(&ok1);
            const qlonglong pred = parts[i + 1].toLongLong(&ok2);
            const qlonglong action = parts[i + 2].toLongLong(&ok3);
            // Row numbers must lie in 1..n and predecessors in 0..n; the action need only be an
            // integer.
            if (!ok1 || !ok2 || !ok3 || row < 1 || row > n || pred < 0 || pred > n)
                throw EDatabaseError(
                    QStringLiteral("%1: CHANGE_LOG entry %2 is invalid").arg(FSource).arg(i / 3 + 1));
            if ((action & 8) && pred > 0)
                root[size_t(row - 1)] = root[size_t(pred - 1)];
        }
    }
    std::vector<qsizetype> current;
    current.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        // A row is current when bits 1 and 2 of its RowState are both clear.
        if ((FRowStates[size_t(i)] & 3) == 0)
            current.push_back(i);
    }
    // The stable sort keeps document order among rows with the same root; without a change log,
    // rows stay in document order.
    if (FSawChangeLog)
        std::stable_sort(current.begin(), current.end(),
                         [&](qsizetype a, qsizetype b) { return root[size_t(a)] < root[size_t(b)]; });
    packet.Rows.reserve(qsizetype(current.size()));
    for (qsizetype i : current)
        packet.Rows.append(std::move(FRows[size_t(i)]));
}

// The first element must be DATAPACKET. Inside it, one METADATA with FIELDS is required and may be
// followed by one ROWDATA; other elements are skipped. A self-closing METADATA, a second METADATA
// or ROWDATA, or a ROWDATA before METADATA is refused as misplaced. Only comments, processing
// instructions and text may follow </DATAPACKET>.
TDataPacket Parser::parse() {
    readProlog();
    TDataPacket packet;
    // FTagStart is still null when the input holds no tag at all, so the error then points at FP,
    // the end of the input.
    if (next() != Token::Start || !tagIs("DATAPACKET"))
        failAt(FTagStart ? FTagStart : FP, QStringLiteral("<DATAPACKET> expected"));
    if (FSelfClosing)
        fail(QStringLiteral("empty DATAPACKET"));
    bool sawMetadata = false, sawRows = false;
    for (;;) {
        const Token t = next();
        if (t == Token::Eof)
            fail(QStringLiteral("unexpected end of file, </DATAPACKET> expected"));
        if (t == Token::End) {
            if (!tagIs("DATAPACKET"))
                failAt(FTagStart, QStringLiteral("</DATAPACKET> expected"));
            break;
        }
        if (tagIs("METADATA") && !sawMetadata && !FSelfClosing) {
            sawMetadata = true;
            bool sawFields = false;
            bool paramsClosedEarly = false;
            for (;;) {
                const Token m = next();
                if (m == Token::Eof)
                    fail(QStringLiteral("unexpected end of file in METADATA"));
                if (m == Token::End) {
                    // An old engine wrote a stray </PARAMS> after <PARAMS .../>.
                    if (tagIs("PARAMS") && paramsClosedEarly) {
                        paramsClosedEarly = false;
                        continue;
                    }
                    if (!tagIs("METADATA"))
                        failAt(FTagStart, QStringLiteral("</METADATA> expected"));
                    break;
                }
                paramsClosedEarly = false;
                // A second FIELDS is skipped, so the fields come only from the first.
                if (tagIs("FIELDS") && !sawFields) {
                    sawFields = true;
                    if (!FSelfClosing)
                        readFields(packet);
                } else if (tagIs("PARAMS")) {
                    paramsClosedEarly = FSelfClosing;
                    readParams(packet);
                } else {
                    skipElement();
                }
            }
            if (!sawFields)
                fail(QStringLiteral("METADATA without FIELDS"));
        } else if (tagIs("ROWDATA") && sawMetadata && !sawRows) {
            sawRows = true;
            if (!FSelfClosing)
                readRows(packet);
        } else if (tagIs("ROWDATA") || tagIs("METADATA")) {
            failAt(FTagStart, QStringLiteral("misplaced <%1>").arg(QString::fromLatin1(tagName())));
        } else {
            skipElement();
        }
    }
    if (!sawMetadata)
        fail(QStringLiteral("no METADATA"));
    if (next() != Token::Eof)
        failAt(FTagStart, QStringLiteral("content after </DATAPACKET>"));
    // The change log is applied only after every row is read, since its entries may name any row.
    resolveChangeLog(packet);
    return packet;
}

} // namespace

// Builds the whole text in memory. Each field gets an ASCII attribute name, unique with case
// counted and never RowState. A clash adds the smallest free number: fields "a b" and "a_b" both
// clean to "a_b", so the second becomes "a_b1", and a field named RowState becomes "RowState1".
QByteArray TDataPacketXml::Write(const TDataPacket &packet) {
    const TFieldDefs &defs = packet.FieldDefs;
    const int count = defs.Count();

    // Attribute names: unique, and never the row-state attribute.
    QList<QByteArray> attrNames;
    QSet<QString> used{QStringLiteral("RowState")};
    for (const TFieldDef &def : defs) {
        QString name = attributeNameOf(def.Name);
        if (used.contains(name)) {
            int n = 1;
            while (used.contains(name + QString::number(n)))
                ++n;
            name += QString::number(n);
        }
        used.insert(name);
        attrNames << name.toLatin1();
    }

    QByteArray out;
    // A rough size guess that saves growing the buffer many times on large packets.
    out.reserve(256 + count * 64 + packet.Rows.size() * (16 + count * 12));
    // No encoding is declared; appendEscaped keeps every byte ASCII, so readProlog's default UTF-8
    // reading yields the same text.
    out.append("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (int i = 0; i < count; ++i) {
        const TFieldDef &def = defs[i];
        const XmlType type = xmlTypeOf(def.DataType);
        if (!type.fieldType)
            throw EDatabaseError(
                QStringLiteral("Field '%1' has a type the XML data packet cannot hold").arg(def.Name));
        out.append("<FIELD ");
        // fieldname is written only when the attribute name differs from the field name; otherwise
        // readFields takes the name from attrname.
        if (QString::fromLatin1(attrNames[i]) != def.Name) {
            out.append("fieldname=\"");
            appendEscaped(out, def.Name);
            out.append("\" ");
        }
        out.append("attrname=\"")
            .append(attrNames[i])
            .append("\" fieldtype=\"")
            .append(type.fieldType)
            .append('"');
        // AutoInc fields are always marked readonly.
        if (def.ReadOnly || def.DataType == ftAutoInc)
            out.append(" readonly=\"true\"");
        if (def.Required)
            out.append(" required=\"true\"");
        const char *subType = type.subType;
        QByteArray ownSubType;
        // A blob keeps its own SUBTYPE from Attributes, the one readFields stored there.
        if (def.DataType == ftBlob && !def.Attributes.isEmpty()) {
            ownSubType = def.Attributes.toLatin1();
            subType = ownSubType.constData();
        }
        if (subType) {
            out.append(" SUBTYPE=\"");
            appendEscaped(out, subType);
            out.append('"');
        }
        if (type.decimals) {
            out.append(" DECIMALS=\"");
            appendInteger(out, def.Precision);
            out.append('"');
        }
        // WIDTH is always written for types flagged width, and for widthIfSet types only when Size
        // > 0.
        if (type.width || (type.widthIfSet && def.Size > 0)) {
            out.append(" WIDTH=\"");
            appendInteger(out, def.Size);
            out.append('"');
        }
        out.append("/>");
    }
    out.append("</FIELDS><PARAMS");
    // Each name once; the change-log and delta markers describe rows this
    // writer never writes.
    QSet<QString> paramNames{QStringLiteral("CHANGE_LOG"), QStringLiteral("DATASET_DELTA")};
    // Parameter names are cleaned like field names. After cleaning, only the first of equal names
    // is written, and the two reserved names are always left out.
    for (const auto &param : packet.Params) {
        const QString name = attributeNameOf(param.first);
        if (paramNames.contains(name))
            continue;
        paramNames.insert(name);
        out.append(' ');
        out.append(name.toLatin1());
        out.append("=\"");
        appendEscaped(out, param.second);
        out.append('"');
    }
    out.append("/></METADATA><ROWDATA>");
    for (const TRowValues &row : packet.Rows) {
        // Each row must have exactly one value per field.
        if (row.size() != count)
            throw EDatabaseError(
                QStringLiteral("Row has %1 values for %2 fields").arg(row.size()).arg(count));
        out.append("<ROW");
        for (int i = 0; i < count; ++i) {
            const QVariant &v = row[i];
            // Nulls and empty values are left out, which readRow reads as absent attributes.
            if (!hasValue(defs[i], v))
                continue;
            out.append(' ');
            out.append(attrNames[i]);
            out.append("=\"", 2);
            appendRowValue(out, defs[i], v);
            out.append('"');
        }
        out.append("/>");
    }
    out.append("</ROWDATA></DATAPACKET>");
    return out;
}

// UTF-16 input with a byte-order mark, in either byte order, is turned into UTF-8 and read again.
// Parser errors are caught and given the source prefix when their message lacks it, so the file is
// named once.
TDataPacket TDataPacketXml::Read(const QByteArray &data, const QString &source) {
    if (data.size() >= 2 &&
        ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'))) {
        // UTF-16 with a byte-order mark: read as UTF-8 with the same text.
        const bool little = data[0] == '\xFF';
        QString text;
        text.reserve((data.size() - 2) / 2);
        // Each byte pair becomes one UTF-16 unit; an odd final byte is dropped. Surrogate pairs
        // stay adjacent, so toUtf8 joins them into one code point.
        for (qsizetype i = 2; i + 1 < data.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(data[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(data[little ? i + 1 : i]);
            text += QChar(char16_t(lo | (hi << 8)));
        }
        QByteArray utf8 = text.toUtf8();
        if (utf8.startsWith("<?xml")) {
            // The declaration still names UTF-16; the bytes are UTF-8 now.
            const qsizetype end = utf8.indexOf("?>");
            if (end > 0)
                utf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + utf8.mid(end + 2);
        }
        return Read(utf8, source);
    }
    Parser parser(data.constData(), data.size(), source);
    try {
        return parser.parse();
    } catch (const EDatabaseError &e) {
        // Messages from failAt, failValue and most direct throws already begin with the source.
        if (e.message().startsWith(source))
            throw;
        throw EDatabaseError(source + QStringLiteral(": ") + e.message());
    }
}

bool TDataPacketXml::IsXmlFileName(const QString &fileName) {
    // A case-insensitive suffix test: "DATA.XML" counts.
    return fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// Sniffs content. A UTF-16 byte-order mark counts as XML outright. Otherwise, after an optional
// UTF-8 BOM and blanks, the first byte must be '<'; empty or all-blank data gives false.
bool TDataPacketXml::LooksLikeXml(const QByteArray &data) {
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return true;
    while (i < data.size() && isBlank(data[i]))
        ++i;
    return i < data.size() && data[i] == '<';
}
