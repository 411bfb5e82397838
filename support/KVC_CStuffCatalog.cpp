// TdmCStuff: the member type catalog and the stored rows of the module model
// table cdsModules. Every text is compared exactly (no trimming, no case folding).

#include "KVC_CStuff.h"

#include <initializer_list>

namespace {

// One row of the member type catalog, keyed by Number; Number and Code are each unique across the
// table, so a lookup by either one finds at most one row. An empty Form is passed on as an empty
// result by GetRetForm, as for GUB (14) or Link (19).
struct MemberTypeEntry {
    int Number;
    QLatin1String Code;
    QLatin1String DescNL;
    QLatin1String Form; // base type code under which the type is handled
};

// member types. Number 30 has no entry.
constexpr MemberTypeEntry MemberTypes[] = {
    {1, QLatin1String("QTV"), QLatin1String("Relaismodule 1 Wisselcontact"), QLatin1String("QTV")},
    {2, QLatin1String("GLW3H"), QLatin1String("Dimmodule 1 Kanaal"), QLatin1String("GLW3H")},
    {3, QLatin1String("UZK"), QLatin1String("Ingangsmodule"), QLatin1String("UZK")},
    {4, QLatin1String("Phant"), QLatin1String("Software Member"), QLatin1String("Phant")},
    {5, QLatin1String("MCX"), QLatin1String("Bewegings Detector"), QLatin1String("MCX")},
    {6, QLatin1String("PYX"), QLatin1String("Klavier voor toegangscontrole"), QLatin1String("PYX")},
    {7, QLatin1String("HEQ"), QLatin1String("Temperatuur Sensor"), QLatin1String("HEQ")},
    {8, QLatin1String("CRN"), QLatin1String("Display Thermostaat"), QLatin1String("CRN")},
    {9, QLatin1String("CRW"), QLatin1String("Display Muziek"), QLatin1String("CRW")},
    {10, QLatin1String("WOJ"), QLatin1String("Fasttel Codeklavier"), QLatin1String("PYX")},
    {11, QLatin1String("XAE"), QLatin1String("Lichtsensor"), QLatin1String("XAE")},
    {12, QLatin1String("JMB"), QLatin1String("RealTime Klok"), QLatin1String("JMB")},
    {13, QLatin1String("YIF"), QLatin1String("WindSensor"), QLatin1String("YIF")},
    {14, QLatin1String("GUB"), QLatin1String("VochtDetector"), QLatin1String("")},
    {15, QLatin1String("OGT"), QLatin1String("Nuvo Multiroom"), QLatin1String("OGT")},
    {16, QLatin1String("EOJ"), QLatin1String("ArtSound 8.8 Multiroom"), QLatin1String("EOJ")},
    {17, QLatin1String("OYC"), QLatin1String("Externe Spannings Detectie Module"), QLatin1String("OYC")},
    {18, QLatin1String("CUI"), QLatin1String("RGB Sturings Module"), QLatin1String("CUI")},
    {19, QLatin1String("Link"), QLatin1String("Toegevoegd aan module"), QLatin1String("")},
    {20, QLatin1String("Rolluik"), QLatin1String("Relaismodule rolluiksturing"), QLatin1String("")},
    {21, QLatin1String("UZ4H4T"), QLatin1String("Ingangsmodule voor Niko drukknoppen + 24VLeds"),
     QLatin1String("UZK")},
    {22, QLatin1String("EIX"), QLatin1String("Audac Multi-zone audio matrix systeem"), QLatin1String("EIX")},
    {23, QLatin1String("EPW35"), QLatin1String("ArtSound 2.4 Multiroom"), QLatin1String("EPW35")},
    {24, QLatin1String("UZ2P"), QLatin1String("Ingangsmodule 4 Opto Modulair"), QLatin1String("UZK")},
    {25, QLatin1String("YBQS"), QLatin1String("Onbekende Member"), QLatin1String("")},
    {26, QLatin1String("OxYeZ"), QLatin1String("Nuvo player"), QLatin1String("OxYeZ")},
    {27, QLatin1String("EWQ"), QLatin1String("Status module"), QLatin1String("EWQ")},
    {28, QLatin1String("ZO3"), QLatin1String("Bel Module 8 tonen"), QLatin1String("ZO3")},
    {29, QLatin1String("HFO"), QLatin1String("Touchscreen display"), QLatin1String("HFO")},
    {31, QLatin1String("HGB"), QLatin1String("Temperatuur Sensor verwarmen & koelen"), QLatin1String("HGB")},
    {32, QLatin1String("QTW"), QLatin1String("Relaismodule sturing"), QLatin1String("QTW")},
    {33, QLatin1String("UZ727"), QLatin1String("Externe Spannings Detectie Module"), QLatin1String("UZ727")},
    {219, QLatin1String("ana"), QLatin1String("ana"), QLatin1String("ana_")},
    {222, QLatin1String("in"), QLatin1String("in"), QLatin1String("in_")},
    {223, QLatin1String("ir"), QLatin1String("ir"), QLatin1String("ir_")},
    {228, QLatin1String("P"), QLatin1String("P"), QLatin1String("P_1")},
    {229, QLatin1String("P_2"), QLatin1String("Relaiskaart"), QLatin1String("")},
};

// Closed range of factory version numbers: both First and Last belong to the range, so a version
// equal to Last still maps to Code.
struct VersionRange {
    int First;
    int Last;
    QLatin1String Code;
};

// version number to type code, tested in this order.
constexpr VersionRange FactoryVersionRanges[] = {
    {1, 10, QLatin1String("QTV")},      {126, 130, QLatin1String("QTW")}, {165, 170, QLatin1String("UZ727")},
    {11, 20, QLatin1String("GLW3H")},   {21, 30, QLatin1String("UZK")},   {31, 40, QLatin1String("MCX")},
    {41, 50, QLatin1String("PYX")},     {51, 54, QLatin1String("HEQ")},   {55, 60, QLatin1String("HGB")},
    {61, 70, QLatin1String("CRN")},     {71, 80, QLatin1String("CRW")},   {91, 100, QLatin1String("XAE")},
    {81, 90, QLatin1String("JMB")},     {111, 120, QLatin1String("YIF")}, {131, 140, QLatin1String("HFO")},
    {151, 160, QLatin1String("OGT")},   {171, 180, QLatin1String("EOJ")}, {101, 110, QLatin1String("ZO3")},
    {191, 200, QLatin1String("OYC")},   {201, 210, QLatin1String("CUI")}, {161, 164, QLatin1String("EIX")},
    {181, 190, QLatin1String("EPW35")}, {121, 125, QLatin1String("EWQ")},
};

// Number/text pair shared by three lookup tables (bus addresses, dimmer group names, selectable
// information). Numbers are unique within each table but repeat across tables and across
// MemberTypes, for example 219 and 228.
struct NumberText {
    int Number;
    QLatin1String Text;
};

// factory bus address to type code.
constexpr NumberText FactoryAddresses[] = {
    {2, QLatin1String("UZK")},   {3, QLatin1String("MCX")},     {4, QLatin1String("PYX")},
    {5, QLatin1String("HEQ")},   {6, QLatin1String("CRN")},     {7, QLatin1String("CRW")},
    {9, QLatin1String("XAE")},   {11, QLatin1String("YIF")},    {12, QLatin1String("GUB")},
    {13, QLatin1String("WOJ")},  {14, QLatin1String("ZO3")},    {15, QLatin1String("OGT")},
    {35, QLatin1String("EOJ")},  {46, QLatin1String("UZ4H4T")}, {47, QLatin1String("UZ4H4T")},
    {48, QLatin1String("EIX")},  {49, QLatin1String("EPW35")},  {51, QLatin1String("QTW")},
    {200, QLatin1String("HFO")},
};

// dimmer group names.
constexpr NumberText Glw3hNames[] = {
    {219, QLatin1String("GroepsReset Dim")},  {220, QLatin1String("Stop Dim")},
    {221, QLatin1String("Sfeer1 Dim")},       {222, QLatin1String("Sfeer2 Dim")},
    {223, QLatin1String("Sfeer3 Dim")},       {224, QLatin1String("Sfeer4 Dim")},
    {225, QLatin1String("Sfeer5 Dim")},       {226, QLatin1String("Sfeer6 Dim")},
    {227, QLatin1String("Sfeer7 Dim")},       {228, QLatin1String("Sfeer8 Dim")},
    {229, QLatin1String("Record Sfeer Dim")}, {254, QLatin1String("Groepssturing Dim")},
};

// selectable information texts.
constexpr NumberText SelectableInfos[] = {
    {1, QLatin1String("Voorwaarde (ingang)")},
    {2, QLatin1String("QTV Slave(Set)")},
    {3, QLatin1String("QTV Slave(Reset)")},
    {4, QLatin1String("Sfeer Actie ")},
    {5, QLatin1String("HEQ (Extra Vermogen)")},
    {6, QLatin1String("HEQ (Minimum Alarm)")},
    {7, QLatin1String("HEQ (Maximum Alarm)")},
    {51, QLatin1String("MCX")},
    {52, QLatin1String("OYC")},
    {53, QLatin1String("XAE")},
    {101, QLatin1String("QTV Ventilatorsturing")},
    {102, QLatin1String("Dimmer, gebruikt als Stuurrelais")},
    {103, QLatin1String("Thermostaat, gebruikt als verwarmen aan/uit")},
    {104, QLatin1String("CUI, gebruikt als Stuurrelais")},
};

// Linear scan of MemberTypes by number. It returns a pointer into the static constant array, valid
// for the whole run, or nullptr for a number without a row, such as 30, 0 or anything above 229
// apart from the listed ones. All three number lookups of the catalog go through here.
const MemberTypeEntry *findMemberTypeEntry(int number) {
    for (const MemberTypeEntry &entry : MemberTypes)
        if (entry.Number == number)
            return &entry;
    return nullptr;
}

// The array is taken by reference so N is deduced and the loop covers every entry of whichever
// table is passed. A plain pointer would not compile here. It returns the first entry with that
// number, or nullptr.
template <std::size_t N> const NumberText *findNumberText(const NumberText (&table)[N], int number) {
    for (const NumberText &entry : table)
        if (entry.Number == number)
            return &entry;
    return nullptr;
}

// Appends each text in the order given. QString::fromLatin1 turns every byte into one character,
// and the texts passed here are plain ASCII.
void appendAll(QStringList &list, std::initializer_list<const char *> texts) {
    for (const char *text : texts)
        list.append(QString::fromLatin1(text));
}

// Appends prefix + decimal number for every number from first to last, both included, with no zero
// padding, so the list stays in numeric order. Example: prefix "QTV_", 1 and 10 give ten texts,
// "QTV_1" to "QTV_10". When first is greater than last nothing is appended.
void appendRange(QStringList &list, const QString &prefix, int first, int last) {
    for (int number = first; number <= last; ++number)
        list.append(prefix + QString::number(number));
}

} // namespace

// the fields of cdsModules and its 49 stored rows.
const std::array<TModuleModelField, 6> TdmCStuff::cdsModulesFields = {{
    {QLatin1String("Module"), 20},
    {QLatin1String("Code"), 20},
    {QLatin1String("DescNL"), 75},
    {QLatin1String("DescFR"), 75},
    {QLatin1String("DescEN"), 75},
    {QLatin1String("DescGE"), 75},
}};

// Rows in stored order, row 1 at index 0. Module and Code differ for some rows, such as "UZK4H4T"
// and "UZK-4H4T", or "UZ727" and "ZEKRO-0-10V". The three trailing {} are default QLatin1String
// values, so only DescNL carries a text in every row.
const std::array<TModuleModel, 49> TdmCStuff::cdsModulesRows = {{
    {QLatin1String("UZK2"),
     QLatin1String("UZK2"),
     QLatin1String("Ingangsmodule 2 aansluitingen"),
     {},
     {},
     {}}, // 1
    {QLatin1String("UZK4"),
     QLatin1String("UZK4"),
     QLatin1String("Ingangsmodule 4 aansluitingen"),
     {},
     {},
     {}}, // 2
    {QLatin1String("UZK6"),
     QLatin1String("UZK6"),
     QLatin1String("Ingangsmodule 6 aansluitingen"),
     {},
     {},
     {}}, // 3
    {QLatin1String("UZK4H4T"),
     QLatin1String("UZK-4H4T"),
     QLatin1String("Drukknopmodule 6 drukknoppen en 6 leds 24V voor Niko drukknoppen"),
     {},
     {},
     {}},                                                                                       // 4
    {QLatin1String("MCX"), QLatin1String("MCX"), QLatin1String("Bewegingsmelder"), {}, {}, {}}, // 5
    {QLatin1String("MCXTW"),
     QLatin1String("MCX-TW"),
     QLatin1String("Plafondbewegingsmelder"),
     {},
     {},
     {}}, // 6
    {QLatin1String("MCXVaqus"),
     QLatin1String("MCX-Vaqus"),
     QLatin1String("Opbouw bewegingsmelder"),
     {},
     {},
     {}}, // 7
    {QLatin1String("MCXIP54"),
     QLatin1String("MCX-IP54"),
     QLatin1String("Buiten bewegingsmelder"),
     {},
     {},
     {}}, // 8
    {QLatin1String("PYX"),
     QLatin1String("PYX"),
     QLatin1String("Codeklavier opbouw 45 codes"),
     {},
     {},
     {}}, // 9
    {QLatin1String("PYXE"),
     QLatin1String("PYX-E"),
     QLatin1String("Codeklavier inbouw 45 codes"),
     {},
     {},
     {}}, // 10
    {QLatin1String("WOJ"),
     QLatin1String("WOJ"),
     QLatin1String("Codeklavier 45 codes voor Fasttel klavieren"),
     {},
     {},
     {}}, // 11
    {QLatin1String("PYV"),
     QLatin1String("PYV"),
     QLatin1String("Codeklavier 45 codes voor BTicino klavieren"),
     {},
     {},
     {}}, // 12
    {QLatin1String("HEQ"),
     QLatin1String("HEQ"),
     QLatin1String("Temperatuursensor verwarmen"),
     {},
     {},
     {}}, // 13
    {QLatin1String("HGB"),
     QLatin1String("HGB"),
     QLatin1String("Temperatuursensor verwarmen en koelen"),
     {},
     {},
     {}}, // 14
    {QLatin1String("CRN"),
     QLatin1String("CRN"),
     QLatin1String("Temperatuurdisplay voor HEQ"),
     {},
     {},
     {}},                                                                                               // 15
    {QLatin1String("YIF"), QLatin1String("YIF"), QLatin1String("Windsensor"), {}, {}, {}},              // 16
    {QLatin1String("HFO"), QLatin1String("HFO"), QLatin1String("Touchscreen display"), {}, {}, {}},     // 17
    {QLatin1String("XAE"), QLatin1String("XAE"), QLatin1String("Lichtsensor 8 setpunten"), {}, {}, {}}, // 18
    {QLatin1String("ZO3"), QLatin1String("ZO3"), QLatin1String("Belmodule 8 tonen"), {}, {}, {}},       // 19
    {QLatin1String("OGT"),
     QLatin1String("OGT"),
     QLatin1String("RS232 communicatiemodule voor Nuvo Multiroom systeem"),
     {},
     {},
     {}}, // 20
    {QLatin1String("EPW35"),
     QLatin1String("EPW35"),
     QLatin1String("RS232 communicatiemodule voor Artsound 2.4 Multiroom systeem"),
     {},
     {},
     {}}, // 21
    {QLatin1String("EOJ"),
     QLatin1String("EOJ"),
     QLatin1String("RS232 communicatiemodule voor Artsound 8.8 Multiroom systeem"),
     {},
     {},
     {}}, // 22
    {QLatin1String("EIX"),
     QLatin1String("EIX"),
     QLatin1String("RS232 communicatiemodule voor Audac Multiroom systeem"),
     {},
     {},
     {}},                                                                                           // 23
    {QLatin1String("OxYeZ"), QLatin1String("OxYeZ"), QLatin1String("Wifi Nuvoplayer"), {}, {}, {}}, // 24
    {QLatin1String("CRW"), QLatin1String("CRW"), QLatin1String("Muziekdisplay"), {}, {}, {}},       // 25
    {QLatin1String("QTV1E"),
     QLatin1String("QTV-1E"),
     QLatin1String("Relaismodule 1 enkelpolig wisselcontact"),
     {},
     {},
     {}}, // 26
    {QLatin1String("QTV4E"),
     QLatin1String("QTV-4E"),
     QLatin1String("Quad relaismodule 4 enkelpolige wisselcontacten"),
     {},
     {},
     {}}, // 27
    {QLatin1String("Q4U6"),
     QLatin1String("Q4U6"),
     QLatin1String("Quad relaismodule met 6 ingangen"),
     {},
     {},
     {}}, // 28
    {QLatin1String("Q4U6W"),
     QLatin1String("Q4U6-W"),
     QLatin1String("Duo rolmodule met 6 ingangen"),
     {},
     {},
     {}}, // 29
    {QLatin1String("GLW3003H"),
     QLatin1String("GLW300-3H"),
     QLatin1String("Dimmer 230V, 300W"),
     {},
     {},
     {}}, // 30
    {QLatin1String("GLWLED3HRL"),
     QLatin1String("GLW-LED-3H-RL"),
     QLatin1String("Dimmer voor dimbare ledlampen 230V, max 200W, fase aansnijdend"),
     {},
     {},
     {}}, // 31
    {QLatin1String("GLWLED3HRC"),
     QLatin1String("GLW-LED-3H-RC"),
     QLatin1String("Dimmer voor dimbare ledlampen 230V, max 200W, fase afsnijdend"),
     {},
     {},
     {}}, // 32
    {QLatin1String("GLW3H010V"),
     QLatin1String("GLW-3H-0-10V"),
     QLatin1String("Dimmer 0-10V"),
     {},
     {},
     {}}, // 33
    {QLatin1String("GLW3H110V"),
     QLatin1String("GLW-3H-1-10V"),
     QLatin1String("Dimmer 1-10V"),
     {},
     {},
     {}}, // 34
    {QLatin1String("CUI"),
     QLatin1String("CUI"),
     QLatin1String("RGB stuurmodule met DMX protocol"),
     {},
     {},
     {}}, // 35
    {QLatin1String("KUE"),
     QLatin1String("KUE"),
     QLatin1String("DALI dimmer voor 1 zone (Stand amone)"),
     {},
     {},
     {}}, // 36
    {QLatin1String("KUW"),
     QLatin1String("KUW"),
     QLatin1String("DALI dimmer voor 4 zones (i.c.m met KVX DALI Gateway (KUF)"),
     {},
     {},
     {}}, // 37
    {QLatin1String("OYC1224"),
     QLatin1String("OYC12-24"),
     QLatin1String("Externe spanningsdetector 12-24V (AC,DC)"),
     {},
     {},
     {}}, // 38
    {QLatin1String("OYC230"),
     QLatin1String("OYC230"),
     QLatin1String("Externe spanningsdetector 230V (AC,DC)"),
     {},
     {},
     {}}, // 39
    {QLatin1String("OYC400"),
     QLatin1String("OYC400"),
     QLatin1String("Externe spanningsdetector 400V (AC,DC)"),
     {},
     {},
     {}}, // 40
    {QLatin1String("JMB"),
     QLatin1String("JMB"),
     QLatin1String("Real time klok voor 24 acties"),
     {},
     {},
     {}}, // 41
    {QLatin1String("QTW"),
     QLatin1String("QTW"),
     QLatin1String("Relaismodule 4 wisselcontacten Light"),
     {},
     {},
     {}}, // 42
    {QLatin1String("UZ727"),
     QLatin1String("ZEKRO-0-10V"),
     QLatin1String("Analoge inputmodule 0-10V"),
     {},
     {},
     {}},                                                                                    // 43
    {QLatin1String("EWQ"), QLatin1String("EWQ"), QLatin1String("Statusmodule"), {}, {}, {}}, // 44
    {QLatin1String("P_1"),
     QLatin1String("Vavarozedi"),
     QLatin1String("Vazorivara: relaismodule met 1 enkelpolig wisselcontact (Zerevivaro)"),
     {},
     {},
     {}}, // 45
    {QLatin1String("P_2"),
     QLatin1String("Relaiskaart"),
     QLatin1String("Relaiskaart met 6 enkelpolige wisselcontacten (Zerevivaro)"),
     {},
     {},
     {}}, // 46
    {QLatin1String("In_"),
     QLatin1String("Ingangsmodule"),
     QLatin1String("Ingangsmodule met 2, 4, 6 of 8 ingangen of uitgangen (Zerevivaro)"),
     {},
     {},
     {}}, // 47
    {QLatin1String("Ana"),
     QLatin1String("Dim5K"),
     QLatin1String("Dimmodule met 5 kanalen 0-10V (Zerevivaro)"),
     {},
     {},
     {}}, // 48
    {QLatin1String("Ir_"),
     QLatin1String("Infrarood"),
     QLatin1String("Infrarood ontvanger 63 kanalen (Zerevivaro)"),
     {},
     {},
     {}}, // 49
}};

// Fills every catalog list. Each list is cleared before it is filled, so a second call rebuilds
// the lists rather than doubling them. It touches neither cdsModules nor the log list.
void TdmCStuff::CreateTheCStuff() {
    // picture names.
    imgToucMobList.clear();
    // Nothing but the text is stored, so a picture is known to readers of this list only by its
    // position.
    appendAll(imgToucMobList, {"Geen Afbeelding",
                               "Lamp",
                               "Stopcontact",
                               "GaragePoort Open",
                               "Audio",
                               "Rolluik Op",
                               "Rolluik Neer",
                               "Dimmer",
                               "Sfeer",
                               "Pijl Op",
                               "Pijl Neer",
                               "Sfeer Opname",
                               "Camera",
                               "Alarm",
                               "Aan-Uit",
                               "Verwarming",
                               "Ventilator",
                               "Wasmachine",
                               "Droogkast",
                               "Bel",
                               "Alles uit",
                               "Kookplaat",
                               "Sfeer Koken",
                               "Sfeer TV-kijken",
                               "Sfeer Romantisch",
                               "Sfeer Ontbijt",
                               "Sfeer Eten",
                               "Sfeer Bezoek",
                               "Afwasmachine",
                               "Airco",
                               "Deur",
                               "Dimmer Neer",
                               "Dimmer Op",
                               "Garagepoort Dicht",
                               "Hekken Dicht",
                               "Hekken Open",
                               "Help",
                               "Muziek",
                               "Opslaan",
                               "Pomp",
                               "Raam Dicht",
                               "Raam Open",
                               "Schuifpoort Open",
                               "Schuifpoort Dicht",
                               "Sfeer Party",
                               "Status",
                               "Zonnescherm Dicht",
                               "Zonnescherm Open",
                               "Badkamer",
                               "Berging",
                               "Bureau",
                               "Dressing",
                               "Eetkamer",
                               "Garage",
                               "Huis Algemeen",
                               "Inkom",
                               "Kelder",
                               "Keuken",
                               "Klok",
                               "Living",
                               "Magazijn",
                               "Poolhouse",
                               "Slaapkamer",
                               "Terras",
                               "Tuin",
                               "Vergaderzaal",
                               "Wasplaats",
                               "WC",
                               "Wasplaats",
                               "Winkel",
                               "Zolder"});
    // Cleared like the other lists so the 33 entries are not added twice on a rebuild.
    imgHFOList.clear();
    // 33 names: five rows of six plus three.
    appendAll(imgHFOList,
              {"Led",        "Afwasmachine", "Airco",        "Alarm",     "Alles uit",  "Bezoek",
               "Camera",     "Deur",         "Diner",        "Droogkast", "Hek dicht",  "Hek open",
               "Huis",       "Koken",        "Kookplaat",    "Lamp",      "Lamp dim",   "On_Off",
               "Ontbijt",    "Party",        "Pijl af",      "Pijl op",   "Poort",      "Rol af",
               "Rol op",     "Romantisch",   "Stopcontact",  "TV",        "Ventilator", "Verwarming",
               "Wasmachine", "Zonwering in", "Zonwering uit"});

    // function names by function code.
    FunctionList.clear();
    // The position is the function code: index 0 is "Null", index 3 is "Set" and index 15 is
    // "Program", 16 entries in all.
    appendAll(FunctionList,
              {"Null", "Reset", "Toggle", "Set", "Misc", "Status", "Timer/Direct", "Value", "Dimmer",
               "Readout", "Teller", "System", "Settings", "Select", "Data", "Program"});

    // flank names.
    FlankList.clear();
    // Eleven flank names indexed by position, for example index 5 is "Pulsen".
    appendAll(FlankList,
              {"Loslaten", "Indrukken", "Indrukken en loslaten", "Kort drukken", "Lang drukken", "Pulsen",
               "Reactie pulsen", "Reactie bij Set", "Reactie bij Reset", "Uitgang", "Invers volgen"});
    // Cleared separately from FlankList, since both lists are filled independently.
    OldFlankList.clear();
    // The first five names match FlankList, but from index 5 on they differ: OldFlankList[5] is
    // "Uitgang" where FlankList[5] is "Pulsen". A flank index therefore has to be read against the
    // list it was stored for.
    appendAll(OldFlankList, {"Loslaten", "Indrukken", "Indrukken en loslaten", "Kort drukken", "Lang drukken",
                             "Uitgang", "Invers volgen"});

    // creatable module types, entry by entry a code then its description.
    CreateModuleList.clear();
    // Both parallel lists are cleared together so that they start equal in length before the loop
    // below.
    CreateModuleListDescNL.clear();
    // Code and description live in one struct array so the two lists cannot drift apart:
    // CreateModuleList[i] and CreateModuleListDescNL[i] always come from the same entry. Entries
    // "ana_", "in_", "ir_" and "P_1" are the Form values of member types 219, 222, 223 and 228,
    // not their Code values, while "P_2" is the Code of 229.
    static constexpr struct {
        const char *Code;
        const char *DescNL;
    } creatable[] = {
        {"QTV", "Relaismodule 1 Wisselcontact"},
        {"QTW", "Relaismodule sturing"},
        {"UZ727", "Externe Spannings Detectie Module"},
        {"Rolluik", "Relaismodule rolluiksturing"},
        {"GLW3H", "Dimmodule 1 Kanaal"},
        {"UZK", "Ingangsmodule"},
        {"UZ4H4T", "Ingangsmodule voor Niko drukknoppen + 24VLeds"},
        {"UZ2P", "Ingangsmodule 4 Opto Modulair"},
        {"Phant", "Software Member"},
        {"MCX", "Bewegings Detector"},
        {"ZO3", "Bel Module 8 tonen"},
        {"OYC", "Externe Spannings Detectie Module"},
        {"XAE", "Lichtsensor"},
        {"HEQ", "Temperatuur Sensor"},
        {"HGB", "Temperatuur Sensor verwarmen & koelen"},
        {"CRN", "Display Thermostaat"},
        {"CRW", "Display Muziek"},
        {"JMB", "RealTime Klok"},
        {"EWQ", "Status module"},
        {"CUI", "RGB Sturings Module"},
        {"PYX", "Klavier voor toegangscontrole"},
        {"WOJ", "Fasttel Codeklavier"},
        {"YIF", "WindSensor"},
        {"HFO", "Touchscreen display"},
        {"EOJ", "ArtSound 8.8 Multiroom"},
        {"EPW35", "ArtSound 2.4 Multiroom"},
        {"EIX", "Audac Multi-zone audio matrix systeem"},
        {"OGT", "Nuvo Multiroom"},
        {"OxYeZ", "Nuvo player"},
        {"ana_", "Dimmodule 5Kan"},
        {"in_", "Drukknopprint"},
        {"ir_", "InfraRood"},
        {"P_1", "Vavarozedi"},
        {"P_2", "Relaiskaart"},
    };
    // One pass over the 34 entries.
    for (const auto &entry : creatable) {
        // Appended in the same iteration as its description, so index i of both lists refers to
        // one module type.
        CreateModuleList.append(QString::fromLatin1(entry.Code));
        // Appended in the same iteration as the code, which keeps both lists the same length after
        // every pass.
        CreateModuleListDescNL.append(QString::fromLatin1(entry.DescNL));
    }

    // version texts, in ascending order per type.
    QTVVersionsList.clear();
    // For most types these ranges are the same as in FactoryVersionRanges, for example QTV 1 to 10
    // and QTW 126 to 130. Some lists share a range with another type: UZ4H4T and UZ2P use UZK's 21
    // to 30, WOJ uses PYX's 41 to 50, and GUB uses QTV's 1 to 10.
    appendRange(QTVVersionsList, QStringLiteral("QTV_"), 1, 10);
    QTWVersionsList.clear();
    appendRange(QTWVersionsList, QStringLiteral("QTW_"), 126, 130);
    UZ727VersionsList.clear();
    appendRange(UZ727VersionsList, QStringLiteral("UZ727_"), 165, 170);
    GLW3HVersionsList.clear();
    appendRange(GLW3HVersionsList, QStringLiteral("GLW3H_"), 11, 20);
    UZKVersionsList.clear();
    appendRange(UZKVersionsList, QStringLiteral("UZK_"), 21, 30);
    UZ4H4TVersionsList.clear();
    appendRange(UZ4H4TVersionsList, QStringLiteral("UZ4H4T_"), 21, 30);
    UZ2PVersionsList.clear();
    appendRange(UZ2PVersionsList, QStringLiteral("UZ2P_"), 21, 30);
    MCXVersionsList.clear();
    appendRange(MCXVersionsList, QStringLiteral("MCX_"), 31, 40);
    PYXVersionsList.clear();
    appendRange(PYXVersionsList, QStringLiteral("PYX_"), 41, 50);
    WOJVersionsList.clear();
    appendRange(WOJVersionsList, QStringLiteral("WOJ_"), 41, 50);
    HEQVersionsList.clear();
    // "HEQ_51" to "HEQ_54": four entries. HGB continues at 55, matching the HEQ/HGB boundary in
    // FactoryVersionRanges.
    appendRange(HEQVersionsList, QStringLiteral("HEQ_"), 51, 54);
    HGBVersionsList.clear();
    appendRange(HGBVersionsList, QStringLiteral("HGB_"), 55, 60);
    CRWVersionsList.clear();
    appendRange(CRWVersionsList, QStringLiteral("CRW_"), 71, 80);
    CRNVersionsList.clear();
    appendRange(CRNVersionsList, QStringLiteral("CRN_"), 61, 70);
    JMBVersionsList.clear();
    appendRange(JMBVersionsList, QStringLiteral("JMB_"), 81, 90);
    XAEVersionsList.clear();
    appendRange(XAEVersionsList, QStringLiteral("XAE_"), 91, 100);
    ZO3VersionsList.clear();
    appendRange(ZO3VersionsList, QStringLiteral("ZO3_"), 101, 110);
    YIFVersionsList.clear();
    appendRange(YIFVersionsList, QStringLiteral("YIF_"), 111, 120);
    GUBVersionsList.clear();
    appendRange(GUBVersionsList, QStringLiteral("GUB_"), 1, 10);
    EWQVersionsList.clear();
    appendRange(EWQVersionsList, QStringLiteral("EWQ_"), 121, 125);
    HFOVersionsList.clear();
    appendRange(HFOVersionsList, QStringLiteral("HFO_"), 131, 140);
    OGTVersionsList.clear();
    appendRange(OGTVersionsList, QStringLiteral("OGT_"), 151, 160);
    EIXVersionsList.clear();
    // Four entries, "EIX_161" to "EIX_164". These sit just below UZ727's 165 to 170.
    appendRange(EIXVersionsList, QStringLiteral("EIX_"), 161, 164);
    EOJVersionsList.clear();
    appendRange(EOJVersionsList, QStringLiteral("EOJ_"), 171, 180);
    EPW35VersionsList.clear();
    appendRange(EPW35VersionsList, QStringLiteral("EPW35_"), 181, 190);
    OYCVersionsList.clear();
    appendRange(OYCVersionsList, QStringLiteral("OYC_"), 191, 200);
    CUIVersionsList.clear();
    appendRange(CUIVersionsList, QStringLiteral("CUI_"), 201, 210);
    OldINVersionsList.clear();
    // A dot after the prefix: "in_1.1" up to "in_1.27", 27 entries.
    appendRange(OldINVersionsList, QStringLiteral("in_1."), 1, 27);
    OldIRVersionsList.clear();
    // "ir_1.220" to "ir_1.224", five entries.
    appendRange(OldIRVersionsList, QStringLiteral("ir_1."), 220, 224);
    OldDimVersionsList.clear();
    appendRange(OldDimVersionsList, QStringLiteral("ana_"), 160, 163);
    OldDOMVersionsList.clear();
    // Two ranges go into one list with no clear between them: first "P_1.14" to "P_1.20" (7
    // entries), then "P_1.121" to "P_1.134" (14), 21 entries in all.
    appendRange(OldDOMVersionsList, QStringLiteral("P_1."), 14, 20);
    appendRange(OldDOMVersionsList, QStringLiteral("P_1."), 121, 134);
    OldRELKVersionsList.clear();
    // Two fixed texts rather than a numbered range.
    appendAll(OldRELKVersionsList, {"P_20/6", "P_20/6T"});

    // day choices.
    DOWListNL.clear();
    // Eleven choices. Index 0 covers every day, 1 to 7 are the single days in week order from
    // Monday, and 8 to 10 are groups of days.
    appendAll(DOWListNL, {"Alle dagen", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag",
                          "Zondag", "Ma t/m vr", "Ma t/m za", "Za - zo"});
}

// Reverse lookup from code to number. The compare is exact and case sensitive, so "qtv" or " QTV"
// does not match "QTV".
int TdmCStuff::FindMemberType(const QString &MemberVal) const {
    // Codes are unique in MemberTypes, so the first match is the only one and the table order does
    // not change the result.
    for (const MemberTypeEntry &entry : MemberTypes)
        if (MemberVal == entry.Code)
            return entry.Number;
    // "JFaq" is not a table code. It is an extra text that gives 19, the number whose own code is
    // "Link". So FindMemberTypeText(FindMemberType("JFaq")) gives "Link", not "JFaq".
    if (MemberVal == QLatin1String("JFaq"))
        return 19;
    // Returned for every text that is neither a table code nor "JFaq".
    return 4097;
}

// Number to code via the shared scan. Example: 26 gives "OxYeZ" and 30 gives an empty text.
QString TdmCStuff::FindMemberTypeText(int MemberVal) const {
    const MemberTypeEntry *entry = findMemberTypeEntry(MemberVal);
    // The QLatin1String is converted to a new QString. A missing row gives a default QString.
    return entry ? QString(entry->Code) : QString();
}

// Numbers 17 and 33 share the description "Externe Spannings Detectie Module", so a description
// alone does not identify a type.
QString TdmCStuff::FindMemberTypeDescNL(int MemberVal) const {
    const MemberTypeEntry *entry = findMemberTypeEntry(MemberVal);
    return entry ? QString(entry->DescNL) : QString();
}

// Maps a member type to the base type it is handled as. Example: 10 (WOJ) gives "PYX", and 21
// (UZ4H4T) and 24 (UZ2P) give "UZK". Types with an empty Form, such as 14, 19, 20, 25 and 229,
// give an empty text just as a missing number does, so the two cases cannot be told apart from the
// result.
QString TdmCStuff::GetRetForm(int MemberT) const {
    const MemberTypeEntry *entry = findMemberTypeEntry(MemberT);
    return entry ? QString(entry->Form) : QString();
}

// Only 219 to 229 and 254 have names. Example: 221 gives "Sfeer1 Dim", while 230 or 253 give an
// empty text. These numbers are looked up in Glw3hNames only, not in MemberTypes, although 219 and
// 222 also appear there.
QString TdmCStuff::GetGlw3hName(int Nr) const {
    const NumberText *entry = findNumberText(Glw3hNames, Nr);
    return entry ? QString(entry->Text) : QString();
}

// The ranges are disjoint, so at most one can hold the input and the order only sets how many are
// tested. Example: 52 falls in 51 to 54 and gives "HEQ". 145 lies in the gap 141 to 150, and 0,
// negative numbers and anything above 210 match nothing, so Result keeps what it held.
void TdmCStuff::ClearFactoryMemberType(int IncMemberVersion, QString &Result) const {
    for (const VersionRange &range : FactoryVersionRanges) {
        // Both bounds are inclusive: 54 still gives "HEQ" and 55 gives "HGB".
        if (IncMemberVersion >= range.First && IncMemberVersion <= range.Last) {
            // The return right after the assignment stops at the first matching range.
            Result = range.Code;
            return;
        }
    }
    // Any other number assigns nothing.
}

// Exact lookup of a bus address. Example: both 46 and 47 give "UZ4H4T", and 200 gives "HFO".
// Addresses without an entry, such as 1, 8 or 10, leave Result as it was.
void TdmCStuff::FindFactoryMemberText(int FactAddress, QString &Result) const {
    if (const NumberText *entry = findNumberText(FactoryAddresses, FactAddress))
        Result = entry->Text;
}

// The text is copied exactly, so 4 gives "Sfeer Actie " with its trailing space. Numbers between
// the listed ones, such as 8 or 100, leave Result unchanged.
void TdmCStuff::GetSelectableInfo(int SelInteger, QString &Result) const {
    if (const NumberText *entry = findNumberText(SelectableInfos, SelInteger))
        Result = entry->Text;
}
