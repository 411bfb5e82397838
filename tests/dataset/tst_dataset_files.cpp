/*
 * Checks how datasets are written to and read from files. Each test builds a TDataPacket in
 * memory, writes it with TDataPacketXml or TDataPacketBinary, or saves it through TClientDataSet,
 * then compares the result byte for byte or value by value. The helpers in the anonymous namespace
 * build the packets and compare rows. Every file a test writes goes under the root of the
 * TestEnvironment that initTestCase creates, so initTestCase must run before any test that calls
 * path(). Failures are expected as EDatabaseError whose message names the file, and a dataset
 * whose load fails keeps the data it already held.
 */
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "DataPacketBinary.h"
#include "DataPacketXml.h"
#include "DatabaseError.h"
#include "TessApplication.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The bus-monitor layout as the daily files hold it.
void addBusMonitorFields(TFieldDefs &defs) {
    // Nr is the auto-increment key; the expected XML below shows it written as fieldtype i4 with
    // readonly true and SUBTYPE Autoinc.
    defs.Add(QStringLiteral("Nr"), ftAutoInc);
    defs.Add(QStringLiteral("Date"), ftString, 20);
    defs.Add(QStringLiteral("Time"), ftString, 20);
    defs.Add(QStringLiteral("Aad"), ftInteger);
    defs.Add(QStringLiteral("Agr"), ftInteger);
    defs.Add(QStringLiteral("AName"), ftString, 50);
    defs.Add(QStringLiteral("AFct"), ftString, 20);
    // Origin comes last; busMonitorFileIsLiteral removes and then re-inserts its FIELD tag to
    // stand for files that lack it.
    defs.Add(QStringLiteral("Origin"), ftString, 15);
}

// One field of every kind the engine has, with a row of values and a row of nulls.
TDataPacket everyTypePacket() {
    // Serves the XML, binary, format, malformed-file and cut-off tests, so any change here changes
    // the bytes all of them compare.
    TDataPacket p;
    // Add returns a reference to the stored definition, so setting ReadOnly here sticks and is
    // compared later through FieldDefs equality.
    p.FieldDefs.Add(QStringLiteral("Key"), ftAutoInc).ReadOnly = true;
    p.FieldDefs.Add(QStringLiteral("Text"), ftString, 10, true);
    p.FieldDefs.Add(QStringLiteral("Wide"), ftWideString, 10);
    p.FieldDefs.Add(QStringLiteral("Small"), ftSmallint);
    p.FieldDefs.Add(QStringLiteral("Int"), ftInteger);
    p.FieldDefs.Add(QStringLiteral("Word"), ftWord);
    p.FieldDefs.Add(QStringLiteral("Big"), ftLargeint);
    p.FieldDefs.Add(QStringLiteral("Real"), ftFloat);
    p.FieldDefs.Add(QStringLiteral("Money"), ftCurrency);
    // The reference is kept so Precision can be set on the stored BCD definition, which has size
    // 10 and precision 2.
    TFieldDef &bcd = p.FieldDefs.Add(QStringLiteral("Fixed"), ftBCD, 10);
    bcd.Precision = 2;
    p.FieldDefs.Add(QStringLiteral("Flag"), ftBoolean);
    p.FieldDefs.Add(QStringLiteral("Day"), ftDate);
    p.FieldDefs.Add(QStringLiteral("Clock"), ftTime);
    p.FieldDefs.Add(QStringLiteral("Stamp"), ftDateTime);
    p.FieldDefs.Add(QStringLiteral("Memo"), ftMemo);
    p.FieldDefs.Add(QStringLiteral("WideMemo"), ftWideMemo);
    p.FieldDefs.Add(QStringLiteral("Blob"), ftBlob);
    p.FieldDefs.Add(QStringLiteral("Picture"), ftGraphic);
    // The name holds characters that cannot appear in an XML attribute name;
    // xmlRoundTripIsByteIdentical expects fieldname "Length (cm)" with attrname "Length__cm_",
    // since the blank, "(" and ")" each become "_".
    p.FieldDefs.Add(QStringLiteral("Length (cm)"), ftFloat);
    // The values sit at edges: -32768 and -2147483647 - 1 are the smallint and int minimums (the
    // int minimum is written this way because 2147483648 does not fit in int), 65535 is the word
    // maximum, and -9007199254740993 cannot pass through a double exactly. The blob contains a
    // zero byte, the 300-byte blob is long, and the strings carry XML specials, quotes, a
    // backslash, CR LF, a tab and a character outside the Basic Multilingual Plane.
    p.Rows.append({1, QStringLiteral("caf\u00e9 <&>"), QStringLiteral("\u20ac \U0001F600"), -32768,
                   -2147483647 - 1, 65535, qlonglong(-9007199254740993LL), 8.800000000000001,
                   19.6850393700787, 12.25, true, QDate(1899, 12, 30), QTime(23, 59, 59, 999),
                   QDateTime(QDate(2024, 3, 8), QTime(13, 14, 15, 16)),
                   QStringLiteral("line 1\r\nline\t2 \\ \"quoted\" 'single'"), QStringLiteral("\u03a9\n"),
                   QByteArray("\x00\x01\xFF", 3), QByteArray(300, '\x7F'), 1e-7});
    // The second row starts as Count() default QVariants, all null, and only the key and Text are
    // filled in, so nulls in every other type are part of each round trip.
    p.Rows.append(TRowValues(p.FieldDefs.Count()));
    p.Rows.last()[0] = 2;
    // Leading and trailing blanks must survive writing and reading unchanged.
    p.Rows.last()[1] = QStringLiteral("  spaced  ");
    // A single parameter, so comparisons of Params and rewrites of the packet have a PARAMS
    // attribute to carry.
    p.Params.append({QStringLiteral("LCID"), QStringLiteral("1033")});
    return p;
}

// QCOMPARE and QVERIFY2 return from this helper on failure, not from the calling test. The failure
// is still recorded, but the caller goes on with its next comparison.
void compareValues(const TRowValues &actual, const TRowValues &expected) {
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        // An invalid expected value means null, which is checked by validity rather than by
        // equality.
        if (!expected[i].isValid()) {
            QVERIFY2(!actual[i].isValid(), qPrintable(QStringLiteral("column %1 not null").arg(i)));
            continue;
        }
        // Otherwise QVariant equality decides, and the failure message gives the column index and
        // both values as text.
        QVERIFY2(actual[i] == expected[i],
                 qPrintable(QStringLiteral("column %1: %2 <> %3")
                                .arg(i)
                                .arg(actual[i].toString(), expected[i].toString())));
    }
}

// Returns an empty array when the file cannot be opened, so a comparison against it fails rather
// than throwing.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstDatasetFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every other slot and gives all tests a single root directory for the files
    // they write.
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    void busMonitorFileIsLiteral();
    void rowValueText_data();
    void rowValueText();
    void xmlRoundTripIsByteIdentical();
    void binaryRoundTrip();
    void formatFollowsFileName_data();
    void formatFollowsFileName();
    void fixtures_data();
    void fixtures();
    void fixtureRewrittenByteForByte_data();
    void fixtureRewrittenByteForByte();
    void tolerantReading_data();
    void tolerantReading();
    void malformedXml_data();
    void malformedXml();
    void everyCutOffFileIsRefused();
    void damagedBinary();
    void binaryRowCountBeyondData_data();
    void binaryRowCountBeyondData();
    void fileErrors();
    void seedCorpusLoads();

private:
    // Joins the environment root and the name with '/'; a name may contain a subfolder, as
    // fileErrors does.
    QString path(const QString &name) const { return FEnv->root() + u'/' + name; }
    std::unique_ptr<TestEnvironment> FEnv;
};

// The ".xml" name makes SaveToFile write XML, and the whole file must match the literal exactly.
void TstDatasetFiles::busMonitorFileIsLiteral() {
    TDataPacket packet;
    addBusMonitorFields(packet.FieldDefs);
    packet.Rows.append({1, QStringLiteral("08-03-2024"), QStringLiteral("13:14:15"), 12, 1,
                        QStringLiteral("Hall & stairs"), QStringLiteral("Aan"), QVariant()});
    TClientDataSet ds;
    // The packet's only row leaves Origin null.
    ds.LoadFromPacket(packet);
    const QString file = path(QStringLiteral("BusMonitor2024-03-08.xml"));
    ds.SaveToFile(file);
    // The declaration is followed by two blanks and no line breaks. The null Origin has no
    // attribute in ROW, and "&" becomes "&amp;".
    QCOMPARE(readAll(file),
             QByteArray(
                 "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                 "<FIELD attrname=\"Nr\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
                 "<FIELD attrname=\"Date\" fieldtype=\"string\" WIDTH=\"20\"/>"
                 "<FIELD attrname=\"Time\" fieldtype=\"string\" WIDTH=\"20\"/>"
                 "<FIELD attrname=\"Aad\" fieldtype=\"i4\"/><FIELD attrname=\"Agr\" fieldtype=\"i4\"/>"
                 "<FIELD attrname=\"AName\" fieldtype=\"string\" WIDTH=\"50\"/>"
                 "<FIELD attrname=\"AFct\" fieldtype=\"string\" WIDTH=\"20\"/>"
                 "<FIELD attrname=\"Origin\" fieldtype=\"string\" WIDTH=\"15\"/>"
                 "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                 "<ROW Nr=\"1\" Date=\"08-03-2024\" Time=\"13:14:15\" Aad=\"12\" Agr=\"1\" "
                 "AName=\"Hall &amp; stairs\" AFct=\"Aan\"/></ROWDATA></DATAPACKET>"));

    // An empty dataset keeps an open and a close ROWDATA tag.
    ds.EmptyDataSet();
    // EmptyDataSet drops the rows but keeps the fields, so the metadata is written again with an
    // empty ROWDATA pair rather than a self-closing tag.
    ds.SaveToFile(file);
    QVERIFY(readAll(file).endsWith("<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>"));

    // A file written before Origin existed gains it by inserting its definition; old rows stay without it.
    QByteArray old = TDataPacketXml::Write([] {
        // The packet is built inside a lambda that is called at once, so only its XML text is
        // kept.
        TDataPacket p;
        addBusMonitorFields(p.FieldDefs);
        p.Rows.append({7, QStringLiteral("d"), QStringLiteral("t"), 1, 2, QStringLiteral("n"),
                       QStringLiteral("f"), QVariant()});
        return p;
    }());
    // Deleting the Origin FIELD tag leaves a file that has only seven fields.
    old.replace("<FIELD attrname=\"Origin\" fieldtype=\"string\" WIDTH=\"15\"/>", "");
    const TDataPacket withoutOrigin = TDataPacketXml::Read(old, file);
    QCOMPARE(withoutOrigin.FieldDefs.Count(), 7);
    QByteArray patched = old;
    // Re-inserting the definition right after AFct restores the field order without touching
    // ROWDATA.
    patched.replace("<FIELD attrname=\"AFct\" fieldtype=\"string\" WIDTH=\"20\"/>",
                    "<FIELD attrname=\"AFct\" fieldtype=\"string\" WIDTH=\"20\"/>"
                    "<FIELD attrname=\"Origin\" fieldtype=\"string\" WIDTH=\"15\"/>");
    const TDataPacket withOrigin = TDataPacketXml::Read(patched, file);
    QCOMPARE(withOrigin.FieldDefs.Count(), 8);
    QCOMPARE(withOrigin.Rows.size(), 1);
    // The existing row keeps its key, 7.
    QCOMPARE(withOrigin.Rows[0][0], QVariant(7));
    // The row carries no Origin attribute, so the new field reads as null.
    QVERIFY(!withOrigin.Rows[0][7].isValid());
}

// Each row gives a field type, a value and the exact attribute text the writer must produce for
// it; an empty text means the attribute is left out.
void TstDatasetFiles::rowValueText_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text"); // empty: attribute left out

    QTest::newRow("negative integer") << int(ftInteger) << QVariant(-15) << QByteArray("-15");
    QTest::newRow("smallint") << int(ftSmallint) << QVariant(3579) << QByteArray("3579");
    QTest::newRow("largeint") << int(ftLargeint) << QVariant(qlonglong(-5000000000LL))
                              << QByteArray("-5000000000");
    // A whole float is written without a fraction: 2777815.0 becomes "2777815".
    QTest::newRow("whole float") << int(ftFloat) << QVariant(2777815.0) << QByteArray("2777815");
    QTest::newRow("shortest float") << int(ftFloat) << QVariant(8.800000000000001)
                                    << QByteArray("8.800000000000001");
    QTest::newRow("money") << int(ftCurrency) << QVariant(64.59999999999999)
                           << QByteArray("64.59999999999999");
    // Floats are written with just enough digits to read back as the same double, which here takes
    // seventeen.
    QTest::newRow("needs seventeen digits")
        << int(ftFloat) << QVariant(0.30000000000000004) << QByteArray("0.30000000000000004");
    QTest::newRow("negative fraction") << int(ftFloat) << QVariant(-0.125) << QByteArray("-0.125");
    // Large and small magnitudes use an upper-case E with no plus sign or padding, as in "1E20"
    // and "1.5E-7".
    QTest::newRow("huge float") << int(ftFloat) << QVariant(1e20) << QByteArray("1E20");
    QTest::newRow("tiny float") << int(ftFloat) << QVariant(1.5e-7) << QByteArray("1.5E-7");
    QTest::newRow("true") << int(ftBoolean) << QVariant(true) << QByteArray("TRUE");
    QTest::newRow("false") << int(ftBoolean) << QVariant(false) << QByteArray("FALSE");
    QTest::newRow("date") << int(ftDate) << QVariant(QDate(1987, 9, 13)) << QByteArray("19870913");
    QTest::newRow("zero date") << int(ftDate) << QVariant(QDate(1899, 12, 30)) << QByteArray("18991230");
    // A date-time at midnight is written as the date alone, "19880412".
    QTest::newRow("date-time at midnight")
        << int(ftDateTime) << QVariant(QDateTime(QDate(1988, 4, 12), QTime(0, 0))) << QByteArray("19880412");
    QTest::newRow("date-time") << int(ftDateTime) << QVariant(QDateTime(QDate(1995, 2, 2), QTime(1, 5, 3)))
                               << QByteArray("19950202T01:05:03000");
    // Milliseconds follow the seconds as three digits with no separator: 12:00:00 and 45 ms give
    // "12:00:00045".
    QTest::newRow("date-time with ms")
        << int(ftDateTime) << QVariant(QDateTime(QDate(1988, 5, 3), QTime(12, 0, 0, 45)))
        << QByteArray("19880503T12:00:00045");
    QTest::newRow("time") << int(ftTime) << QVariant(QTime(10, 0)) << QByteArray("10:00:00000");
    // Besides the five XML entities, a backslash becomes the three-digit reference &#092;.
    QTest::newRow("escapes") << int(ftString) << QVariant(QStringLiteral("a&b<c>\"d'e\\f"))
                             << QByteArray("a&amp;b&lt;c&gt;&quot;d&apos;e&#092;f");
    // CR, LF and tab become &#013;, &#010; and &#009;, so they survive reading back, which
    // tolerantReading shows is not true of raw line ends.
    QTest::newRow("line ends and tabs")
        << int(ftMemo) << QVariant(QStringLiteral("1\r\n\t2")) << QByteArray("1&#013;&#010;&#009;2");
    QTest::newRow("8-bit character") << int(ftString) << QVariant(QStringLiteral("\u00e9t\u00e9"))
                                     << QByteArray("&#233;t&#233;");
    // Characters outside the Basic Multilingual Plane become one decimal reference (&#128512;),
    // not two for a surrogate pair.
    QTest::newRow("wide characters") << int(ftWideString) << QVariant(QStringLiteral("\u20ac\U0001F600"))
                                     << QByteArray("&#8364;&#128512;");
    QTest::newRow("control character")
        << int(ftString) << QVariant(QStringLiteral("\x01")) << QByteArray("&#001;");
    QTest::newRow("blanks kept") << int(ftString) << QVariant(QStringLiteral("    NYSE "))
                                 << QByteArray("    NYSE ");
    QTest::newRow("base64 blob") << int(ftBlob) << QVariant(QByteArray("\x01\x00\x00\x01", 4))
                                 << QByteArray("AQAAAQ==");
    // Null and the empty string both leave out the attribute, so an empty string reads back as
    // null.
    QTest::newRow("null") << int(ftInteger) << QVariant() << QByteArray();
    QTest::newRow("empty text") << int(ftString) << QVariant(QString()) << QByteArray();
}

// Writes one value, checks its text in the ROW tag, then reads it back and compares it with the
// original.
void TstDatasetFiles::rowValueText() {
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, text);
    TDataPacket packet;
    // Text types get width 40 and all other types size 0, decided by isTextFieldType.
    packet.FieldDefs.Add(QStringLiteral("V"), TFieldType(type), isTextFieldType(TFieldType(type)) ? 40 : 0);
    packet.Rows.append({value});
    const QByteArray xml = TDataPacketXml::Write(packet);
    // With no text expected, the row must be a bare <ROW/>.
    const QByteArray row = text.isEmpty() ? QByteArray("<ROW/>") : "<ROW V=\"" + text + "\"/>";
    QVERIFY2(xml.contains("<ROWDATA>" + row + "</ROWDATA>"), xml.constData());

    const TDataPacket back = TDataPacketXml::Read(xml, QStringLiteral("value.xml"));
    QCOMPARE(back.Rows.size(), 1);
    // An omitted attribute must read back as null; otherwise the value must equal the one written,
    // type included.
    if (text.isEmpty())
        QVERIFY(!back.Rows[0][0].isValid());
    else
        QCOMPARE(back.Rows[0][0], value);
}

// Covers every field type through the writer, through a dataset's files and through a second save,
// each of which must give the same bytes.
void TstDatasetFiles::xmlRoundTripIsByteIdentical() {
    const TDataPacket packet = everyTypePacket();
    const QByteArray first = TDataPacketXml::Write(packet);
    // The writer emits no line breaks.
    QVERIFY(!first.contains('\n'));
    // Every non-ASCII character is written as a numeric reference, so every byte must be below
    // 0x80.
    for (char c : first)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the file is pure ASCII");
    QVERIFY(first.contains("<FIELD fieldname=\"Length (cm)\" attrname=\"Length__cm_\" fieldtype=\"r8\"/>"));

    // Through a dataset and its files, as the program does it.
    TClientDataSet ds;
    ds.LoadFromPacket(packet);
    const QString file = path(QStringLiteral("every.XML"));
    ds.SaveToFile(file);
    const QByteArray written = readAll(file);
    // SaveToFile to a ".XML" name writes what TDataPacketXml::Write gives for the dataset's
    // packet, so the extension test ignores case.
    QCOMPARE(written, TDataPacketXml::Write(ds.DataPacket()));
    TClientDataSet loaded;
    loaded.LoadFromFile(file);
    QCOMPARE(loaded.RecordCount(), 2);
    const TDataPacket back = loaded.DataPacket();
    // FieldDefs are compared as a whole, so ReadOnly, widths and BCD precision must all come back.
    QCOMPARE(back.FieldDefs, packet.FieldDefs);
    compareValues(back.Rows[0], packet.Rows[0]);
    compareValues(back.Rows[1], packet.Rows[1]);
    // A dataset loaded from the file must save identical bytes, so no state is lost in loading.
    const QString again = path(QStringLiteral("again.xml"));
    loaded.SaveToFile(again);
    QCOMPARE(readAll(again), written);

    // The packet keeps its parameters.
    QCOMPARE(TDataPacketXml::Write(TDataPacketXml::Read(first, file)), first);
}

// ProviderFlags are set only in this test, so the binary form must carry them as well.
void TstDatasetFiles::binaryRoundTrip() {
    TDataPacket packet = everyTypePacket();
    packet.FieldDefs[0].ProviderFlags = TProviderFlags(pfInKey) | pfInWhere;
    const QByteArray first = TDataPacketBinary::Write(packet);
    QVERIFY(TDataPacketBinary::IsBinaryPacket(first));
    const TDataPacket back = TDataPacketBinary::Read(first, QStringLiteral("every.cds"));
    QCOMPARE(back.FieldDefs, packet.FieldDefs);
    QCOMPARE(back.Params, packet.Params);
    QCOMPARE(back.Rows.size(), 2);
    compareValues(back.Rows[0], packet.Rows[0]);
    compareValues(back.Rows[1], packet.Rows[1]);
    // Writing what was read must give the same bytes, so the binary writer's output depends only
    // on the packet.
    QCOMPARE(TDataPacketBinary::Write(back), first);
}

// Only a final ".xml" suffix, in any case, selects XML; "e.xml.bak" and a bare "xml" give the
// binary form.
void TstDatasetFiles::formatFollowsFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("xml");
    QTest::newRow("lower case") << "a.xml" << true;
    QTest::newRow("upper case") << "B.XML" << true;
    QTest::newRow("mixed case") << "c.Xml" << true;
    QTest::newRow("other extension") << "d.cds" << false;
    QTest::newRow("xml inside the name") << "e.xml.bak" << false;
    QTest::newRow("no extension") << "xml" << false;
}

void TstDatasetFiles::formatFollowsFileName() {
    QFETCH(QString, name);
    QFETCH(bool, xml);
    TClientDataSet ds;
    ds.LoadFromPacket(everyTypePacket());
    // SaveToFile without an argument saves to the name set here.
    ds.SetFileName(path(name));
    ds.SaveToFile();
    const QByteArray bytes = readAll(path(name));
    QCOMPARE(bytes.startsWith("<?xml"), xml);
    QCOMPARE(TDataPacketBinary::IsBinaryPacket(bytes), !xml);
    // Loading goes by content, so a renamed file still loads.
    const QString renamed =
        path(QStringLiteral("renamed-") + name + (xml ? QStringLiteral(".dat") : QStringLiteral(".xml")));
    // QFile::copy does not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(renamed);
    QVERIFY(QFile::copy(path(name), renamed));
    TClientDataSet loaded;
    // The load must succeed even though the extension now contradicts the content.
    loaded.LoadFromFile(renamed);
    QCOMPARE(loaded.RecordCount(), 2);
    // Reading a field's text shows the data itself loaded, not just the row count.
    QCOMPARE(loaded.FieldByName(QStringLiteral("Text"))->AsString(), QStringLiteral("caf\u00e9 <&>"));
}

// Files the original engine wrote, read from the shared folder at test time.
void TstDatasetFiles::fixtures_data() {
    // Expects XML files from the shared folder's fixtures/cds-xml directory, with their field
    // count, their row count and spot checks.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("rows");
    // The entries go in threes: field name, TFieldType as int, Size().
    QTest::addColumn<QVariantList>("types");  // field name, TFieldType, size, ...
    // The entries go in threes: zero-based row, field name, expected value, where an invalid
    // QVariant expects null.
    QTest::addColumn<QVariantList>("values"); // row, field name, value, ...

    QTest::newRow("change log, Windows-1252, memo")
        << "cb-changelog-cp1252-memo.xml" << 3 << 4
        << QVariantList{"Id", int(ftAutoInc), 0, "Descricao", int(ftString), 20, "Programa", int(ftMemo), 0}
        << QVariantList{0, "Id", 5, 1, "Id", 6, 2, "Id", 7, 3, "Id", 8, 3, "Descricao", "prova"};
    QTest::newRow("typed binary blobs")
        << "emb-clients-typedbinary-blob.xml" << 17 << 5
        << QVariantList{"ACCT_NBR", int(ftFloat),       0, "DATE_OPEN", int(ftDate), 0,
                        "IMAGE",    int(ftTypedBinary), 1}
        << QVariantList{0, "LAST_NAME",  "Davis",   0, "DATE_OPEN", QDate(1993, 1, 1),
                        0, "ACCT_NBR",   1023495.0, 0, "ZIP",       "02181",
                        4, "FIRST_NAME", "Cindy"};
    QTest::newRow("params with LCID")
        << "emb-country-params-lcid.xml" << 5 << 18
        << QVariantList{"Name", int(ftString), 24, "Area", int(ftFloat), 0}
        << QVariantList{0, "Area", 2777815.0, 17, "Name", "Venezuela", 17, "Capital", "Caracas"};
    QTest::newRow("composite key") << "emb-items-composite-key.xml" << 5 << 945
                                   << QVariantList{"Qty", int(ftInteger), 0}
                                   << QVariantList{0, "Qty", 5, 1, "Discount", 50.0, 944, "PartNo", 5349.0};
    QTest::newRow("smallints, floats, blanks")
        << "emb-master-i2-floats-spaces.xml" << 17 << 109 << QVariantList{"INDUSTRY", int(ftSmallint), 0}
        << QVariantList{0,   "EXCHANGE",  "    NYSE", 0,   "YRL_LOW", 23.333,
                        108, "PRICE_CHG", -1,         108, "SYMBOL",  "WTEL"};
    QTest::newRow("minimal") << "emb-nextcust-minimal.xml" << 1 << 1
                             << QVariantList{"NewCust", int(ftFloat), 0}
                             << QVariantList{0, "NewCust", 9851.0};
    QTest::newRow("date-times, money, required")
        << "emb-orders-datetime-money-required.xml" << 21 << 205
        << QVariantList{"SaleDate", int(ftDateTime), 0, "ItemsTotal", int(ftCurrency), 0}
        << QVariantList{0, "SaleDate",      QDateTime(QDate(1988, 4, 12), QTime(0, 0)),
                        0, "ShipDate",      QDateTime(QDate(1988, 5, 3), QTime(12, 0)),
                        0, "ShipToContact", QVariant(),
                        0, "ItemsTotal",    1250.0,
                        1, "ShipToContact", "Maria Eventosh"};
    QTest::newRow("autoinc, boolean, date, memo")
        << "emb-reservat-autoinc-boolean-date-memo.xml" << 11 << 100
        << QVariantList{"ResNo", int(ftAutoInc), 0, "Paid", int(ftBoolean), 0, "Pay_Notes", int(ftMemo), 30}
        << QVariantList{0,  "ResNo", 9,          0,  "Paid",    true,      0, "Card_Exp", QDate(1996, 11, 30),
                        99, "Paid",  QVariant(), 99, "Card_No", QVariant()};
    QTest::newRow("booleans, apostrophes")
        << "emb-vendors-boolean-apos.xml" << 11 << 23 << QVariantList{"Preferred", int(ftBoolean), 0}
        << QVariantList{0,  "Preferred",  true,
                        2,  "Preferred",  false,
                        2,  "VendorName", "J.W.  Luscher Mfg.",
                        4,  "VendorName", "Divers'  Supply Shop",
                        10, "VendorName", "B&K Undersea Photo"};
    // A file with fields but no rows must load with zero records.
    QTest::newRow("empty rows") << "transcribed-empty-rowdata.xml" << 7 << 0
                                << QVariantList{"Data", int(ftDate), 0, "Unitario", int(ftCurrency), 0}
                                << QVariantList{};
    QTest::newRow("UTF-8 declaration, modified row")
        << "transcribed-utf8decl-changelog-modify-memo.xml" << 6 << 18 << QVariantList{"Text", int(ftMemo), 0}
        << QVariantList{
               0,
               "Name",
               "Argentina",
               0,
               "Text",
               "This is memo line 1\r\nThis is memo line 2\r\nThis is memo line 3\r\nThis is memo line 4\r\n",
               1,
               "Name",
               "Bolivia",
               17,
               "Text",
               "This is memo 18"};
}

// Loads one file from the shared folder into a dataset and checks field count, record count, the
// listed types and sizes, and the listed values.
void TstDatasetFiles::fixtures() {
    QFETCH(QString, file);
    QFETCH(int, fields);
    QFETCH(int, rows);
    QFETCH(QVariantList, types);
    QFETCH(QVariantList, values);
    const QString dir = TestEnvironment::sharedDir();
    // Without a shared folder the test is skipped rather than failed.
    if (dir.isEmpty())
        QSKIP("shared fixtures folder absent");
    const QString fixture = dir + QStringLiteral("/fixtures/cds-xml/") + file;
    QVERIFY2(QFile::exists(fixture), qPrintable(fixture));

    TClientDataSet ds;
    ds.LoadFromFile(fixture);
    QCOMPARE(ds.FieldCount(), fields);
    QCOMPARE(ds.RecordCount(), rows);
    // Steps through the types list in threes.
    for (int i = 0; i < types.size(); i += 3) {
        const TField *f = ds.FieldByName(types[i].toString());
        QCOMPARE(int(f->DataType()), types[i + 1].toInt());
        QCOMPARE(f->Size(), types[i + 2].toInt());
    }
    for (int i = 0; i < values.size(); i += 3) {
        // SetRecNo counts from 1, so zero-based row 17 becomes record 18.
        ds.SetRecNo(values[i].toInt() + 1);
        const QString name = values[i + 1].toString();
        const QVariant expected = values[i + 2];
        const TField *f = ds.FieldByName(name);
        if (!expected.isValid()) {
            QVERIFY2(f->IsNull(), qPrintable(name));
            continue;
        }
        // The field value is converted to the type of the expected value before comparing, so an
        // integer field checked against 50.0 compares as a double, and convert() failing fails the
        // test.
        QVariant actual = f->Value();
        QVERIFY(actual.convert(expected.metaType()));
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("row %1, %2: '%3' <> '%4'")
                                                    .arg(values[i].toInt())
                                                    .arg(name, f->AsString(), expected.toString())));
    }
}

// Only these fixtures must be rewritten byte for byte; the two change-log files from fixtures_data
// are not in the list.
void TstDatasetFiles::fixtureRewrittenByteForByte_data() {
    QTest::addColumn<QString>("file");
    for (const char *name :
         {"emb-clients-typedbinary-blob.xml", "emb-country-params-lcid.xml", "emb-items-composite-key.xml",
          "emb-master-i2-floats-spaces.xml", "emb-nextcust-minimal.xml",
          "emb-orders-datetime-money-required.xml", "emb-reservat-autoinc-boolean-date-memo.xml",
          "emb-vendors-boolean-apos.xml", "transcribed-empty-rowdata.xml"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The writer produces exactly what the engine wrote for the same packet.
void TstDatasetFiles::fixtureRewrittenByteForByte() {
    // Reads the stored bytes, writes them straight back and requires the same bytes, with no
    // dataset in between.
    QFETCH(QString, file);
    const QString dir = TestEnvironment::sharedDir();
    if (dir.isEmpty())
        QSKIP("shared fixtures folder absent");
    const QByteArray original = readAll(dir + QStringLiteral("/fixtures/cds-xml/") + file);
    // readAll gives an empty array for a file it cannot open, so this catches a missing fixture
    // before the comparison.
    QVERIFY(!original.isEmpty());
    QCOMPARE(TDataPacketXml::Write(TDataPacketXml::Read(original, file)), original);
}

// Each case is a hand-made or altered XML packet that must still read as one string field A with
// one row.
void TstDatasetFiles::tolerantReading_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("expected"); // value of field A in the only row, "<null>" for null

    // The head is exactly what the writer emits for a single string field of width 8.
    const QByteArray head =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"8\"/></FIELDS><PARAMS/></METADATA>";
    QTest::newRow("plain") << head + "<ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>"
                           << "x";
    // Single quotes, blanks around '=', a comment, CR LF and element, attribute and type names in
    // other letter cases are all accepted.
    QTest::newRow("blanks, newlines, comments")
        << QByteArray(
               "<?xml version=\"1.0\"?>\r\n<!-- made by hand -->\n<DATAPACKET Version=\"2.0\">\n"
               " <METADATA>\n  <FIELDS>\n   <FIELD attrname='A' FieldType='STRING' width='8' />\n  "
               "</FIELDS>\n"
               "  <PARAMS />\n </METADATA>\n <ROWDATA>\n  <ROW A = 'y' />\n </ROWDATA>\n</DATAPACKET>\n")
        << "y";
    // An extra </PARAMS> after a self-closing PARAMS is ignored.
    QTest::newRow("stray PARAMS end tag")
        << QByteArray(
               "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"A\" fieldtype=\"string\" "
               "WIDTH=\"8\"/></FIELDS><PARAMS/></PARAMS></METADATA>"
               "<ROWDATA><ROW A=\"z\"/></ROWDATA></DATAPACKET>")
        << "z";
    // A UTF-8 byte-order mark is skipped and the bytes after it are read as UTF-8.
    QTest::newRow("UTF-8 byte-order mark and text")
        << "\xEF\xBB\xBF" + head + "<ROWDATA><ROW A=\"\xC3\xA9t\xC3\xA9\"/></ROWDATA></DATAPACKET>"
        << "\u00e9t\u00e9";
    // With no encoding declared, bytes that are not valid UTF-8 are read as Windows-1252, so the
    // same word results from single bytes.
    QTest::newRow("Windows-1252 without declaration")
        << head + "<ROWDATA><ROW A=\"\xE9t\xE9\"/></ROWDATA></DATAPACKET>"
        << "\u00e9t\u00e9";
    QTest::newRow("hexadecimal reference")
        << head + "<ROWDATA><ROW A=\"&#xE9;&#65;\"/></ROWDATA></DATAPACKET>"
        << "\u00e9A";
    // Raw CR LF and tab inside an attribute each become one blank, unlike the escaped forms the
    // writer uses.
    QTest::newRow("raw line end is a blank")
        << head + "<ROWDATA><ROW A=\"a\r\nb\tc\"/></ROWDATA></DATAPACKET>"
        << "a b c";
    // A value longer than its width is cut to the width: ten digits become "01234567".
    QTest::newRow("longer than its width") << head + "<ROWDATA><ROW A=\"0123456789\"/></ROWDATA></DATAPACKET>"
                                           << "01234567";
    QTest::newRow("unknown attribute ignored")
        << head + "<ROWDATA><ROW B=\"1\" A=\"w\"/></ROWDATA></DATAPACKET>"
        << "w";
    QTest::newRow("missing attribute is null") << head + "<ROWDATA><ROW/></ROWDATA></DATAPACKET>"
                                               << "<null>";
    // Of the three rows, only the one with RowState 12 survives reading.
    QTest::newRow("deleted and superseded rows dropped")
        << head + "<ROWDATA><ROW RowState=\"2\" A=\"gone\"/><ROW RowState=\"5\" A=\"old\"/>"
                  "<ROW RowState=\"12\" A=\"new\"/></ROWDATA></DATAPACKET>"
        << "new";
}

// Every case must yield exactly one string field and one row; a null value is shown as "<null>" so
// it can be compared as text.
void TstDatasetFiles::tolerantReading() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, expected);
    const TDataPacket packet = TDataPacketXml::Read(xml, QStringLiteral("tolerant.xml"));
    QCOMPARE(packet.FieldDefs.Count(), 1);
    QCOMPARE(packet.FieldDefs[0].DataType, ftString);
    QCOMPARE(packet.Rows.size(), 1);
    const QVariant v = packet.Rows[0][0];
    QCOMPARE(v.isValid() ? v.toString() : QStringLiteral("<null>"), expected);
}

// Each row gives a file that must be refused and a piece of text the error message must contain.
void TstDatasetFiles::malformedXml_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("detail");

    const QByteArray prolog = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";
    const QByteArray meta =
        prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                 "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
                 "</FIELDS><PARAMS/></METADATA>";
    // Wraps row markup in the valid metadata and the closing tags, so only the rows are wrong.
    auto rows = [&](const char *body) { return meta + "<ROWDATA>" + body + "</ROWDATA></DATAPACKET>"; };
    QTest::newRow("empty file") << QByteArray() << "not a dataset file";
    QTest::newRow("only a declaration") << prolog << "<DATAPACKET> expected";
    QTest::newRow("not a data packet") << prolog + "<html></html>"
                                       << "<DATAPACKET> expected";
    QTest::newRow("nested field type")
        << prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Orders\" "
                    "fieldtype=\"nested\">"
                    "<FIELDS/></FIELD></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>"
        << "unknown type 'nested'";
    QTest::newRow("unknown subtype")
        << prolog +
               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"B\" fieldtype=\"bin.hex\" "
               "SUBTYPE=\"Hologram\"/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>"
        << "Hologram";
    QTest::newRow("field without attrname")
        << prolog + "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"
        << "attrname";
    // Rows are counted from 1 in messages, so the second ROW is reported as row 2.
    QTest::newRow("bad integer") << rows("<ROW N=\"1\"/><ROW N=\"12x\"/>") << "row 2, field 'N'";
    // 2147483648 is one more than the largest 32-bit int.
    QTest::newRow("integer out of range") << rows("<ROW N=\"2147483648\"/>") << "out of range";
    // Month 13 makes the date invalid.
    QTest::newRow("bad date") << rows("<ROW D=\"19871313\"/>") << "not a date";
    QTest::newRow("unknown entity") << rows("<ROW N=\"&nbsp;\"/>") << "unknown entity";
    // 1114112 is 0x110000, one past the last Unicode code point.
    QTest::newRow("reference beyond Unicode")
        << rows("<ROW N=\"&#1114112;\"/>") << "invalid character reference";
    QTest::newRow("value given twice") << rows("<ROW N=\"1\" N=\"2\"/>") << "given twice";
    QTest::newRow("unterminated value") << rows("<ROW N=\"1/>") << "'<' in an attribute value";
    QTest::newRow("missing end tag") << meta + "<ROWDATA><ROW N=\"1\"/>"
                                     << "unexpected end of file";
    QTest::newRow("wrong end tag") << meta + "<ROWDATA></ROWS></DATAPACKET>"
                                   << "</ROWDATA> expected";
    QTest::newRow("content after the packet") << rows("") + "<DATAPACKET/>"
                                              << "content after";
    QTest::newRow("rows before metadata")
        << prolog + "<DATAPACKET><ROWDATA></ROWDATA><METADATA><FIELDS/></METADATA></DATAPACKET>"
        << "misplaced";
    QTest::newRow("document type") << prolog + "<!DOCTYPE x [<!ENTITY a \"b\">]><DATAPACKET/>"
                                   << "document type";
    // mid() drops the default declaration so the one declaring UTF-8 takes its place, and the
    // trailing 0xE9 byte cannot start a valid UTF-8 sequence.
    QTest::newRow("declared UTF-8, invalid bytes")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + rows("").mid(prolog.size()) + "\xE9"
        << "invalid UTF-8";
    QTest::newRow("unsupported encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC\"?><DATAPACKET/>") << "unsupported encoding";
    QTest::newRow("delta packet")
        << prolog + "<DATAPACKET><METADATA><FIELDS/><PARAMS DATASET_DELTA=\"1\"/></METADATA></DATAPACKET>"
        << "delta packet";
    // Two numbers are not a whole number of triples.
    QTest::newRow("change log not in triples")
        << prolog + "<DATAPACKET><METADATA><FIELDS/><PARAMS CHANGE_LOG=\"1 0\"/></METADATA><ROWDATA><ROW/>"
                    "</ROWDATA></DATAPACKET>"
        << "CHANGE_LOG";
    // The single ROW cannot cover the entry the log names.
    QTest::newRow("change log beyond the rows")
        << prolog + "<DATAPACKET><METADATA><FIELDS/><PARAMS CHANGE_LOG=\"2 1 8\"/></METADATA><ROWDATA><ROW/>"
                    "</ROWDATA></DATAPACKET>"
        << "CHANGE_LOG";
}

// The bytes are written to a file so that the load goes through TClientDataSet and its error
// message names the path.
void TstDatasetFiles::malformedXml() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, detail);
    const QString file = path(QStringLiteral("malformed.xml"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xml);
    out.close();

    // A dataset that fails to load keeps what it had.
    TClientDataSet ds;
    // Loads a good packet first, so the checks after the failure can show that it survives.
    ds.LoadFromPacket(everyTypePacket());
    try {
        ds.LoadFromFile(file);
        QFAIL("a malformed file loaded");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        // The message must hold both the file path and the detail, such as "row 2, field 'N'".
        QVERIFY2(e.message().contains(detail), qPrintable(e.message()));
    }
    // After the failed load the dataset is still active with its two rows and its fields.
    QVERIFY(ds.Active());
    QCOMPARE(ds.RecordCount(), 2);
    QCOMPARE(ds.FieldCount(), everyTypePacket().FieldDefs.Count());
}

// Every prefix shorter than the full file, including the empty one, must be refused, and the
// message must start with the name given to Read and ": ".
void TstDatasetFiles::everyCutOffFileIsRefused() {
    const QByteArray xml = TDataPacketXml::Write(everyTypePacket());
    for (qsizetype n = 0; n < xml.size(); ++n) {
        try {
            TDataPacketXml::Read(xml.left(n), QStringLiteral("cut.xml"));
            QFAIL(qPrintable(QStringLiteral("a file cut after %1 bytes loaded").arg(n)));
        } catch (const EDatabaseError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("cut.xml: ")));
        }
    }
}

// Damage anywhere in a binary packet must raise EDatabaseError rather than yield a packet.
void TstDatasetFiles::damagedBinary() {
    const QByteArray good = TDataPacketBinary::Write(everyTypePacket());
    // Every cut-off and every single flipped byte is refused.
    for (qsizetype n = 0; n < good.size(); ++n) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TDataPacketBinary::Read(good.left(n), QStringLiteral("cut.cds")));
        QByteArray flipped = good;
        // XOR with a nonzero constant changes every byte it touches, so each position, the
        // trailing checksum included, is really altered.
        flipped[n] = char(flipped[n] ^ 0x5A);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TDataPacketBinary::Read(flipped, QStringLiteral("flip.cds")));
    }
    // A file of a later version is named as such.
    QByteArray later = good.left(8) + QByteArray("\x02\x00\x00\x00", 4) + good.mid(12);
    try {
        TDataPacketBinary::Read(later, QStringLiteral("later.cds"));
        QFAIL("a later version loaded");
    } catch (const EDatabaseError &e) {
        // Only the file-name prefix of the message is checked here.
        QVERIFY2(e.message().startsWith(QStringLiteral("later.cds: ")), qPrintable(e.message()));
    }
}

namespace {

// CRC-32 as the binary form closes its files with, for packets made by hand.
quint32 crc32Of(const QByteArray &data) {
    // Reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverted at the end;
    // for "123456789" it gives 0xCBF43926.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Least significant byte first: 1 becomes the bytes 01 00 00 00.
QByteArray littleEndian(quint32 value) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

} // namespace

// Row counts of 0xFFFFFFFF and 1 cannot be backed by the bytes that follow, while zero rows with
// zero fields can.
void TstDatasetFiles::binaryRowCountBeyondData_data() {
    QTest::addColumn<int>("fields");
    QTest::addColumn<quint32>("rows");
    QTest::addColumn<bool>("loads");
    QTest::newRow("no fields, four billion rows") << 0 << 0xFFFFFFFFu << false;
    QTest::newRow("no fields, one row") << 0 << 1u << false;
    QTest::newRow("no fields, no rows") << 0 << 0u << true;
    QTest::newRow("one field, more rows than bytes") << 1 << 0xFFFFFFFFu << false;
}

// A file that claims more rows than its bytes can hold is refused before
// anything is reserved for them, whatever its name says it is.
void TstDatasetFiles::binaryRowCountBeyondData() {
    // Builds an empty binary packet and forges its row count.
    QFETCH(int, fields);
    QFETCH(quint32, rows);
    QFETCH(bool, loads);
    TDataPacket packet;
    for (int i = 0; i < fields; ++i)
        packet.FieldDefs.Add(QStringLiteral("F%1").arg(i), ftInteger, 0);
    const QByteArray empty = TDataPacketBinary::Write(packet);
    // The final eight bytes of the empty packet are dropped and replaced by the forged row count
    // plus a fresh CRC-32 of everything before it. The checksum therefore passes, and only the
    // count is wrong.
    QByteArray forged = empty.left(empty.size() - 8) + littleEndian(rows);
    forged += littleEndian(crc32Of(forged));

    // The ".xml" name over binary content checks that loading goes by content here too.
    const QString name = path(QStringLiteral("BusMonitor2020-03-08.xml"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(forged);
    file.close();
    TClientDataSet ds;
    if (loads) {
        ds.LoadFromFile(name);
        // Zero fields and zero rows is a valid empty dataset.
        QCOMPARE(ds.RecordCount(), 0);
    } else {
        try {
            ds.LoadFromFile(name);
            QFAIL("a row count beyond the data loaded");
        } catch (const EDatabaseError &e) {
            // The refusal must come from the row-count check, named in the message.
            QVERIFY2(e.message().contains(QStringLiteral("invalid row count")), qPrintable(e.message()));
        }
    }
    // The writer does not make what the reader refuses.
    packet.Rows.append(TRowValues(fields));
    // Only the zero-field case is checked: writing one row with no fields must throw, because such
    // a file would be refused on reading.
    if (fields == 0)
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDataPacketBinary::Write(packet));
}

// Errors from the file system surface as exceptions whose class name tells opening from creating,
// and whose message holds the path.
void TstDatasetFiles::fileErrors() {
    TClientDataSet ds;
    ds.LoadFromPacket(everyTypePacket());
    // The folder "missing" is never created, so the path can be neither opened nor created.
    const QString missing = path(QStringLiteral("missing/none.xml"));
    try {
        ds.LoadFromFile(missing);
        QFAIL("a missing file loaded");
    } catch (const Exception &e) {
        // className() distinguishes the open failure from the create failure below; both are
        // caught through the common Exception base.
        QCOMPARE(e.className(), QStringLiteral("EFOpenError"));
        QVERIFY(e.message().contains(missing));
    }
    try {
        ds.SaveToFile(missing);
        QFAIL("saved into a missing folder");
    } catch (const Exception &e) {
        QCOMPARE(e.className(), QStringLiteral("EFCreateError"));
        QVERIFY(e.message().contains(missing));
    }
    // Not a dataset at all.
    const QString text = path(QStringLiteral("notes.txt"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("just some notes");
    f.close();
    // A readable file that is not a packet is refused as EDatabaseError, not as a file error.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.LoadFromFile(text));
}

// The fuzzer's seed corpus: every file loads (a regression test for past findings too).
void TstDatasetFiles::seedCorpusLoads() {
    // The directory comes from the compile-time macro TESSARO_FUZZ_CORPUS_DIR, and only its *.xml
    // files are tried.
    const QDir corpus(QStringLiteral(TESSARO_FUZZ_CORPUS_DIR));
    const QStringList files = corpus.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // An empty corpus fails the test instead of passing with nothing checked.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        const QByteArray data = readAll(corpus.filePath(name));
        try {
            const TDataPacket packet = TDataPacketXml::Read(data, name);
            // validate() runs after Read, so a seed counts as loaded only if both succeed.
            packet.validate();
            // A seed named "bad-" that loads without error fails the test.
            QVERIFY2(!name.startsWith(QStringLiteral("bad-")), qPrintable(name));
        } catch (const EDatabaseError &e) {
            // Seeds named "bad-*" are meant to be refused cleanly.
            QVERIFY2(name.startsWith(QStringLiteral("bad-")), qPrintable(e.message()));
        }
    }
}

int main(int argc, char **argv) {
    // The TessApplication is created before the tests run and lives until qExec returns.
    TessApplication app(argc, argv);
    TstDatasetFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataset_files.moc"
