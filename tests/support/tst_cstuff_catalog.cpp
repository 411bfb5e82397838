// The member type catalog of TdmCStuff.

#include "CStuffTestSupport.h"
#include "KVC_CStuff.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// What a lookup row calls; "untouched" marks an operation that assigns nothing.
enum class Lookup {
    // Each value selects one TdmCStuff call in lookups(); the first four and GetGlw3hName return
    // their result, the three others fill a QString argument.
    FindMemberType,
    FindMemberTypeText,
    FindMemberTypeDescNL,
    GetRetForm,
    ClearFactoryMemberType,
    FindFactoryMemberText,
    GetSelectableInfo,
    GetGlw3hName,
};

// The text the reused result holds before a call; a row expecting it means the call must leave its
// output argument unchanged.
const QString PreFilled = QStringLiteral("vorige waarde");

} // namespace

// Lets Lookup be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(Lookup)

class TstCStuffCatalog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // FEnv is only set here, while FCStuff is already built when main constructs the test object.
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    void lookups_data();
    void lookups();
    void memberTypeTableRoundTrips();
    void lists_data();
    void lists();
    void versionListsAreTheirRanges_data();
    void versionListsAreTheirRanges();
    void createModuleListsRunParallel();
    void moduleModels();
    void destroyHandlerIsQuiet();

private:
    std::unique_ptr<TestEnvironment> FEnv;
    TdmCStuff FCStuff;
};

void TstCStuffCatalog::lookups_data() {
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("expected");

    // The cases that are easy to get wrong.
    QTest::newRow("FindMemberType PYX") << Lookup::FindMemberType << QVariant(QStringLiteral("PYX")) << "6";
    QTest::newRow("FindMemberType WOJ") << Lookup::FindMemberType << QVariant(QStringLiteral("WOJ")) << "10";
    // FindMemberType matches the code exactly and case-sensitively: "pyx", "PYX " with a trailing
    // blank and the empty string all give 4097, the number rows expect when nothing matches.
    QTest::newRow("FindMemberType pyx")
        << Lookup::FindMemberType << QVariant(QStringLiteral("pyx")) << "4097";
    QTest::newRow("FindMemberType empty") << Lookup::FindMemberType << QVariant(QString()) << "4097";
    // FindMemberTypeText has a gap at 30 between 29 and 31; 229 gives "P_2", whose Dutch
    // description is "Relaiskaart".
    QTest::newRow("FindMemberTypeText 30") << Lookup::FindMemberTypeText << QVariant(30) << "";
    QTest::newRow("FindMemberTypeText 229") << Lookup::FindMemberTypeText << QVariant(229) << "P_2";
    QTest::newRow("FindMemberTypeDescNL 229")
        << Lookup::FindMemberTypeDescNL << QVariant(229) << "Relaiskaart";
    // GetRetForm gives "PYX" for 10, "UZK" for both 21 and 24 and "ana_" for 219, and an empty
    // string for 14, 30 and 229.
    QTest::newRow("GetRetForm 10") << Lookup::GetRetForm << QVariant(10) << "PYX";
    QTest::newRow("GetRetForm 21") << Lookup::GetRetForm << QVariant(21) << "UZK";
    QTest::newRow("GetRetForm 24") << Lookup::GetRetForm << QVariant(24) << "UZK";
    QTest::newRow("GetRetForm 14") << Lookup::GetRetForm << QVariant(14) << "";
    // ClearFactoryMemberType fills its argument with a family code by version range. Where ranges
    // of the version lists overlap it gives one family: 45 gives "PYX", not "WOJ", 5 gives "QTV",
    // not "GUB", and 21 gives "UZK". Numbers in none of its ranges, such as 0, -1, 141 to 150 and
    // 211, leave the argument unchanged.
    QTest::newRow("ClearFactoryMemberType 45") << Lookup::ClearFactoryMemberType << QVariant(45) << "PYX";
    QTest::newRow("ClearFactoryMemberType 5") << Lookup::ClearFactoryMemberType << QVariant(5) << "QTV";
    QTest::newRow("ClearFactoryMemberType 125") << Lookup::ClearFactoryMemberType << QVariant(125) << "EWQ";
    QTest::newRow("ClearFactoryMemberType 126") << Lookup::ClearFactoryMemberType << QVariant(126) << "QTW";
    QTest::newRow("ClearFactoryMemberType 145")
        << Lookup::ClearFactoryMemberType << QVariant(145) << PreFilled;
    // FindFactoryMemberText gives "UZ4H4T" for both 46 and 47, "WOJ" for 13 and "HFO" for 200; for
    // 1 and 8 it leaves its argument unchanged.
    QTest::newRow("FindFactoryMemberText 46") << Lookup::FindFactoryMemberText << QVariant(46) << "UZ4H4T";
    QTest::newRow("FindFactoryMemberText 47") << Lookup::FindFactoryMemberText << QVariant(47) << "UZ4H4T";
    QTest::newRow("FindFactoryMemberText 8") << Lookup::FindFactoryMemberText << QVariant(8) << PreFilled;

    // Around them: the other defaults, bounds and the range order.
    QTest::newRow("FindMemberType JFaq")
        << Lookup::FindMemberType << QVariant(QStringLiteral("JFaq")) << "19";
    // Two codes, "JFaq" and "Link", both give 19.
    QTest::newRow("FindMemberType Link")
        << Lookup::FindMemberType << QVariant(QStringLiteral("Link")) << "19";
    QTest::newRow("FindMemberType P_2") << Lookup::FindMemberType << QVariant(QStringLiteral("P_2")) << "229";
    QTest::newRow("FindMemberType with blank")
        << Lookup::FindMemberType << QVariant(QStringLiteral("PYX ")) << "4097";
    QTest::newRow("FindMemberTypeText 0") << Lookup::FindMemberTypeText << QVariant(0) << "";
    QTest::newRow("FindMemberTypeDescNL 30") << Lookup::FindMemberTypeDescNL << QVariant(30) << "";
    QTest::newRow("FindMemberTypeDescNL 31")
        << Lookup::FindMemberTypeDescNL << QVariant(31) << "Temperatuur Sensor verwarmen & koelen";
    QTest::newRow("GetRetForm 219") << Lookup::GetRetForm << QVariant(219) << "ana_";
    QTest::newRow("GetRetForm 229") << Lookup::GetRetForm << QVariant(229) << "";
    QTest::newRow("GetRetForm 30") << Lookup::GetRetForm << QVariant(30) << "";
    QTest::newRow("ClearFactoryMemberType 0") << Lookup::ClearFactoryMemberType << QVariant(0) << PreFilled;
    QTest::newRow("ClearFactoryMemberType -1") << Lookup::ClearFactoryMemberType << QVariant(-1) << PreFilled;
    QTest::newRow("ClearFactoryMemberType 1") << Lookup::ClearFactoryMemberType << QVariant(1) << "QTV";
    QTest::newRow("ClearFactoryMemberType 10") << Lookup::ClearFactoryMemberType << QVariant(10) << "QTV";
    QTest::newRow("ClearFactoryMemberType 21") << Lookup::ClearFactoryMemberType << QVariant(21) << "UZK";
    QTest::newRow("ClearFactoryMemberType 90") << Lookup::ClearFactoryMemberType << QVariant(90) << "JMB";
    QTest::newRow("ClearFactoryMemberType 141")
        << Lookup::ClearFactoryMemberType << QVariant(141) << PreFilled;
    QTest::newRow("ClearFactoryMemberType 150")
        << Lookup::ClearFactoryMemberType << QVariant(150) << PreFilled;
    QTest::newRow("ClearFactoryMemberType 164") << Lookup::ClearFactoryMemberType << QVariant(164) << "EIX";
    QTest::newRow("ClearFactoryMemberType 165") << Lookup::ClearFactoryMemberType << QVariant(165) << "UZ727";
    QTest::newRow("ClearFactoryMemberType 210") << Lookup::ClearFactoryMemberType << QVariant(210) << "CUI";
    QTest::newRow("ClearFactoryMemberType 211")
        << Lookup::ClearFactoryMemberType << QVariant(211) << PreFilled;
    QTest::newRow("FindFactoryMemberText 13") << Lookup::FindFactoryMemberText << QVariant(13) << "WOJ";
    QTest::newRow("FindFactoryMemberText 200") << Lookup::FindFactoryMemberText << QVariant(200) << "HFO";
    QTest::newRow("FindFactoryMemberText 1") << Lookup::FindFactoryMemberText << QVariant(1) << PreFilled;
    // GetSelectableInfo keeps the trailing blank of "Sfeer Actie ", and for 8 it leaves its
    // argument unchanged.
    QTest::newRow("GetSelectableInfo 4") << Lookup::GetSelectableInfo << QVariant(4) << "Sfeer Actie ";
    QTest::newRow("GetSelectableInfo 104")
        << Lookup::GetSelectableInfo << QVariant(104) << "CUI, gebruikt als Stuurrelais";
    QTest::newRow("GetSelectableInfo 8") << Lookup::GetSelectableInfo << QVariant(8) << PreFilled;
    // GetGlw3hName names 219 and 254 and returns an empty string for 230.
    QTest::newRow("GetGlw3hName 219") << Lookup::GetGlw3hName << QVariant(219) << "GroepsReset Dim";
    QTest::newRow("GetGlw3hName 254") << Lookup::GetGlw3hName << QVariant(254) << "Groepssturing Dim";
    QTest::newRow("GetGlw3hName 230") << Lookup::GetGlw3hName << QVariant(230) << "";
}

// Value-returning calls overwrite result. The three that fill an argument run twice, once on
// result already holding PreFilled and once on the empty fresh; when a row expects PreFilled,
// fresh must stay empty as well, which tells a call that assigned nothing apart from one that
// assigned the very text PreFilled holds.
void TstCStuffCatalog::lookups() {
    QFETCH(Lookup, lookup);
    QFETCH(QVariant, argument);
    QFETCH(QString, expected);

    QString result = PreFilled; // a reused result variable
    QString fresh;              // and a fresh one
    switch (lookup) {
    case Lookup::FindMemberType:
        // The number is turned into text so every row compares as a QString.
        result = QString::number(FCStuff.FindMemberType(argument.toString()));
        break;
    case Lookup::FindMemberTypeText:
        result = FCStuff.FindMemberTypeText(argument.toInt());
        break;
    case Lookup::FindMemberTypeDescNL:
        result = FCStuff.FindMemberTypeDescNL(argument.toInt());
        break;
    case Lookup::GetRetForm:
        result = FCStuff.GetRetForm(argument.toInt());
        break;
    case Lookup::GetGlw3hName:
        result = FCStuff.GetGlw3hName(argument.toInt());
        break;
    case Lookup::ClearFactoryMemberType:
        FCStuff.ClearFactoryMemberType(argument.toInt(), result);
        FCStuff.ClearFactoryMemberType(argument.toInt(), fresh);
        break;
    case Lookup::FindFactoryMemberText:
        FCStuff.FindFactoryMemberText(argument.toInt(), result);
        FCStuff.FindFactoryMemberText(argument.toInt(), fresh);
        break;
    case Lookup::GetSelectableInfo:
        FCStuff.GetSelectableInfo(argument.toInt(), result);
        FCStuff.GetSelectableInfo(argument.toInt(), fresh);
        break;
    }
    QCOMPARE(result, expected);
    if (expected == PreFilled)
        QVERIFY(fresh.isEmpty()); // assigns nothing: a fresh result stays empty
}

// Scans -1 to 300: a code exists exactly for the listed numbers, with 0, 30 and 34 to 218 among
// the gaps; a Dutch description exists exactly where a code does; and FindMemberType of each code
// gives its own number back, so no listed number's code leads to another number.
void TstCStuffCatalog::memberTypeTableRoundTrips() {
    // Every number with an entry comes back from its own code; the codes are unique.
    const QList<int> numbers{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,  16,  17,  18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 219, 222, 223, 228, 229};
    for (int number = -1; number <= 300; ++number) {
        const QString code = FCStuff.FindMemberTypeText(number);
        QCOMPARE(!code.isEmpty(), numbers.contains(number));
        QCOMPARE(FCStuff.FindMemberTypeDescNL(number).isEmpty(), code.isEmpty());
        if (!code.isEmpty())
            QCOMPARE(FCStuff.FindMemberType(code), number);
    }
}

// Spot checks of size and single entries for lists that are not a plain numbered run:
// imgToucMobList holds "Wasplaats" at both 66 and 68, and OldDOMVersionsList goes from "P_1.20" to
// "P_1.121". Each list is stored in its row by value, taken through the const reference c.
void TstCStuffCatalog::lists_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("entry");

    const TdmCStuff &c = FCStuff;
    QTest::newRow("imgToucMobList first") << c.imgToucMobList << 71 << 0 << "Geen Afbeelding";
    QTest::newRow("imgToucMobList 66") << c.imgToucMobList << 71 << 66 << "Wasplaats";
    QTest::newRow("imgToucMobList 67") << c.imgToucMobList << 71 << 67 << "WC";
    QTest::newRow("imgToucMobList 68") << c.imgToucMobList << 71 << 68 << "Wasplaats";
    QTest::newRow("imgToucMobList 69") << c.imgToucMobList << 71 << 69 << "Winkel";
    QTest::newRow("imgToucMobList last") << c.imgToucMobList << 71 << 70 << "Zolder";
    QTest::newRow("imgHFOList first") << c.imgHFOList << 33 << 0 << "Led";
    QTest::newRow("imgHFOList 17") << c.imgHFOList << 33 << 17 << "On_Off";
    QTest::newRow("imgHFOList last") << c.imgHFOList << 33 << 32 << "Zonwering uit";
    QTest::newRow("FunctionList 0") << c.FunctionList << 16 << 0 << "Null";
    QTest::newRow("FunctionList 6") << c.FunctionList << 16 << 6 << "Timer/Direct";
    QTest::newRow("FunctionList 9") << c.FunctionList << 16 << 9 << "Readout";
    QTest::newRow("FunctionList 15") << c.FunctionList << 16 << 15 << "Program";
    QTest::newRow("FlankList 2") << c.FlankList << 11 << 2 << "Indrukken en loslaten";
    QTest::newRow("FlankList 10") << c.FlankList << 11 << 10 << "Invers volgen";
    QTest::newRow("OldFlankList 5") << c.OldFlankList << 7 << 5 << "Uitgang";
    QTest::newRow("CreateModuleList 0") << c.CreateModuleList << 34 << 0 << "QTV";
    QTest::newRow("CreateModuleList 21") << c.CreateModuleList << 34 << 21 << "WOJ";
    QTest::newRow("CreateModuleList 33") << c.CreateModuleList << 34 << 33 << "P_2";
    QTest::newRow("CreateModuleListDescNL 32") << c.CreateModuleListDescNL << 34 << 32 << "Vavarozedi";
    QTest::newRow("DOWListNL 0") << c.DOWListNL << 11 << 0 << "Alle dagen";
    QTest::newRow("DOWListNL 10") << c.DOWListNL << 11 << 10 << "Za - zo";
    QTest::newRow("PYXVersionsList first") << c.PYXVersionsList << 10 << 0 << "PYX_41";
    QTest::newRow("PYXVersionsList last") << c.PYXVersionsList << 10 << 9 << "PYX_50";
    QTest::newRow("OldDOMVersionsList 6") << c.OldDOMVersionsList << 21 << 6 << "P_1.20";
    QTest::newRow("OldDOMVersionsList 7") << c.OldDOMVersionsList << 21 << 7 << "P_1.121";
    QTest::newRow("OldDOMVersionsList last") << c.OldDOMVersionsList << 21 << 20 << "P_1.134";
    QTest::newRow("OldRELKVersionsList 0") << c.OldRELKVersionsList << 2 << 0 << "P_20/6";
    QTest::newRow("OldRELKVersionsList 1") << c.OldRELKVersionsList << 2 << 1 << "P_20/6T";
    QTest::newRow("OldINVersionsList first") << c.OldINVersionsList << 27 << 0 << "in_1.1";
    QTest::newRow("OldIRVersionsList last") << c.OldIRVersionsList << 5 << 4 << "ir_1.224";
}

void TstCStuffCatalog::lists() {
    QFETCH(QStringList, list);
    QFETCH(int, size);
    QFETCH(int, index);
    QFETCH(QString, entry);
    QCOMPARE(list.size(), size);
    QCOMPARE(list.at(index), entry);
}

// Each version list must equal prefix plus every number from first to last, in order and without
// gaps: HEQ 51 to 54 gives HEQ_51, HEQ_52, HEQ_53, HEQ_54. Ranges may repeat across families, as
// QTV and GUB both cover 1 to 10 and PYX and WOJ both 41 to 50.
void TstCStuffCatalog::versionListsAreTheirRanges_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    const TdmCStuff &c = FCStuff;
    QTest::newRow("QTV") << c.QTVVersionsList << "QTV_" << 1 << 10;
    QTest::newRow("QTW") << c.QTWVersionsList << "QTW_" << 126 << 130;
    QTest::newRow("UZ727") << c.UZ727VersionsList << "UZ727_" << 165 << 170;
    QTest::newRow("GLW3H") << c.GLW3HVersionsList << "GLW3H_" << 11 << 20;
    QTest::newRow("UZK") << c.UZKVersionsList << "UZK_" << 21 << 30;
    QTest::newRow("UZ4H4T") << c.UZ4H4TVersionsList << "UZ4H4T_" << 21 << 30;
    QTest::newRow("UZ2P") << c.UZ2PVersionsList << "UZ2P_" << 21 << 30;
    QTest::newRow("MCX") << c.MCXVersionsList << "MCX_" << 31 << 40;
    QTest::newRow("PYX") << c.PYXVersionsList << "PYX_" << 41 << 50;
    QTest::newRow("WOJ") << c.WOJVersionsList << "WOJ_" << 41 << 50;
    QTest::newRow("HEQ") << c.HEQVersionsList << "HEQ_" << 51 << 54;
    QTest::newRow("HGB") << c.HGBVersionsList << "HGB_" << 55 << 60;
    QTest::newRow("CRW") << c.CRWVersionsList << "CRW_" << 71 << 80;
    QTest::newRow("CRN") << c.CRNVersionsList << "CRN_" << 61 << 70;
    QTest::newRow("JMB") << c.JMBVersionsList << "JMB_" << 81 << 90;
    QTest::newRow("XAE") << c.XAEVersionsList << "XAE_" << 91 << 100;
    QTest::newRow("ZO3") << c.ZO3VersionsList << "ZO3_" << 101 << 110;
    QTest::newRow("YIF") << c.YIFVersionsList << "YIF_" << 111 << 120;
    QTest::newRow("GUB") << c.GUBVersionsList << "GUB_" << 1 << 10;
    QTest::newRow("EWQ") << c.EWQVersionsList << "EWQ_" << 121 << 125;
    QTest::newRow("HFO") << c.HFOVersionsList << "HFO_" << 131 << 140;
    QTest::newRow("OGT") << c.OGTVersionsList << "OGT_" << 151 << 160;
    QTest::newRow("EIX") << c.EIXVersionsList << "EIX_" << 161 << 164;
    QTest::newRow("EOJ") << c.EOJVersionsList << "EOJ_" << 171 << 180;
    QTest::newRow("EPW35") << c.EPW35VersionsList << "EPW35_" << 181 << 190;
    QTest::newRow("OYC") << c.OYCVersionsList << "OYC_" << 191 << 200;
    QTest::newRow("CUI") << c.CUIVersionsList << "CUI_" << 201 << 210;
    // OldIN's prefix already ends in a dot, so 1 to 27 gives "in_1.1" to "in_1.27".
    QTest::newRow("OldIN") << c.OldINVersionsList << "in_1." << 1 << 27;
    QTest::newRow("OldIR") << c.OldIRVersionsList << "ir_1." << 220 << 224;
    QTest::newRow("OldDim") << c.OldDimVersionsList << "ana_" << 160 << 163;
}

void TstCStuffCatalog::versionListsAreTheirRanges() {
    QFETCH(QStringList, list);
    QFETCH(QString, prefix);
    QFETCH(int, first);
    QFETCH(int, last);
    QStringList expected;
    for (int number = first; number <= last; ++number)
        expected.append(prefix + QString::number(number));
    QCOMPARE(list, expected);
}

// The two create-module lists are parallel by index, so description i belongs to code i. Every
// code that FindMemberType knows must carry the same Dutch description in both catalogues; 4097
// marks a code that is no member type, and 30 of the 34 codes are member types.
void TstCStuffCatalog::createModuleListsRunParallel() {
    QCOMPARE(FCStuff.CreateModuleList.size(), FCStuff.CreateModuleListDescNL.size());
    // Where a creatable type has a member type of the same code, the two
    // catalogues give the same description.
    int matched = 0;
    for (qsizetype i = 0; i < FCStuff.CreateModuleList.size(); ++i) {
        const int number = FCStuff.FindMemberType(FCStuff.CreateModuleList.at(i));
        if (number == 4097)
            continue;
        QCOMPARE(FCStuff.CreateModuleListDescNL.at(i), FCStuff.FindMemberTypeDescNL(number));
        ++matched;
    }
    QCOMPARE(matched, 30); // all but the four older-family form codes
}

// The field table gives six columns with their widths; every row must fit them, Module and Code at
// most 20 characters and DescNL at most 75, must leave DescFR, DescEN and DescGE empty, and must
// have a Module unlike any other, which a removeDuplicates count of 0 shows.
void TstCStuffCatalog::moduleModels() {
    const auto &fields = TdmCStuff::cdsModulesFields;
    QCOMPARE(fields.size(), std::size_t(6));
    const QStringList names{"Module", "Code", "DescNL", "DescFR", "DescEN", "DescGE"};
    const QList<int> sizes{20, 20, 75, 75, 75, 75};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QCOMPARE(QString(fields[i].Name), names.at(qsizetype(i)));
        QCOMPARE(fields[i].Size, sizes.at(qsizetype(i)));
    }

    const auto &rows = TdmCStuff::cdsModulesRows;
    QCOMPARE(rows.size(), std::size_t(49));
    QStringList modules;
    for (const TModuleModel &row : rows) {
        QVERIFY(!row.Module.isEmpty());
        QVERIFY(row.Module.size() <= 20);
        QVERIFY(row.Code.size() <= 20);
        QVERIFY(row.DescNL.size() <= 75);
        QVERIFY(row.DescFR.isEmpty());
        QVERIFY(row.DescEN.isEmpty());
        QVERIFY(row.DescGE.isEmpty());
        modules.append(row.Module);
    }
    QCOMPARE(modules.removeDuplicates(), 0);

    // Row numbers of the stored table count from 1.
    const TModuleModel &row1 = rows[0];
    QCOMPARE(QString(row1.Module), QStringLiteral("UZK2"));
    const TModuleModel &row36 = rows[35];
    QCOMPARE(QString(row36.DescNL), QStringLiteral("DALI dimmer voor 1 zone (Stand amone)"));
    const TModuleModel &row37 = rows[36];
    QCOMPARE(QString(row37.Module), QStringLiteral("KUW"));
    QCOMPARE(QString(row37.Code), QStringLiteral("KUW"));
    QCOMPARE(QString(row37.DescNL),
             QStringLiteral("DALI dimmer voor 4 zones (i.c.m met KVX DALI Gateway (KUF)"));
    const TModuleModel &row45 = rows[44];
    QCOMPARE(QString(row45.Module), QStringLiteral("P_1"));
    QCOMPARE(QString(row45.Code), QStringLiteral("Vavarozedi"));
    QCOMPARE(QString(row45.DescNL),
             QStringLiteral("Vazorivara: relaismodule met 1 enkelpolig wisselcontact (Zerevivaro)"));
    const TModuleModel &row49 = rows[48];
    QCOMPARE(QString(row49.Module), QStringLiteral("Ir_"));
    QCOMPARE(QString(row49.Code), QStringLiteral("Infrarood"));
}

// DiagnosticCapture turns logging on and collects every line while it lives, so the empty check
// covers both building and deleting the second instance. Pointing dmCStuff at it before the delete
// shows that deleting the instance dmCStuff points at leaves the pointer null.
void TstCStuffCatalog::destroyHandlerIsQuiet() {
    // A second instance builds the same catalog and ends without a message.
    DiagnosticCapture diagnostics;
    auto *other = new TdmCStuff;
    QCOMPARE(other->imgToucMobList, FCStuff.imgToucMobList);
    QCOMPARE(other->DOWListNL, FCStuff.DOWListNL);
    dmCStuff = other;
    delete other;
    QCOMPARE(dmCStuff, nullptr); // the global pointer does not dangle
    QVERIFY(diagnostics.lines().isEmpty());
}

// The application object is created before the test object, so FCStuff is built while a
// QCoreApplication exists; qExec then runs the private slots with the command-line arguments.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TstCStuffCatalog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cstuff_catalog.moc"
