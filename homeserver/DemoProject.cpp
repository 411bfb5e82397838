/*
 * Writes a demonstration project into an empty database: a fixed set of relays, dimmers and
 * keypads with their access codes, which the large size extends with generated members, keypads
 * and codes. fill first builds every row in memory: the member rows and a list of the keypads
 * among them, then the digit and name lines that each code sets, then ActionLines action rows per
 * keypad. Only then does it open one transaction and insert the members, the action rows and the
 * database version in batches, rolling back and rethrowing on any failure.
 */
#include "DemoProject.h"

#include "FirebirdDatabase.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct Member {
    const char *Id;
    const char *Name;
    int Group;
    int Address;
    const char *Version;
    int Type;
};

// Codes written to the MEMBERTYPE column; keypads are recognised by PyxType or WojType.
constexpr int RelayType = 1;
constexpr int DimmerType = 2;
constexpr int PyxType = 6;
constexpr int WojType = 10;

// Relays (QTV), dimmers (GLW3H) and the keypads.
constexpr Member members[] = {
    {"1001", "Keuken", 1, 10, "QTV_5", RelayType},
    {"1002", "Living", 1, 11, "QTV_5", RelayType},
    {"1003", "Voordeur slot", 1, 12, "QTV_5", RelayType},
    {"1004", "Eetkamer", 2, 20, "GLW3H_15", DimmerType},
    {"1005", "Slaapkamer", 2, 21, "GLW3H_15", DimmerType},
    {TDemoProject::Pyx42, "Klavier voordeur", 3, 30, "PYX_42", PyxType},
    {TDemoProject::Pyx41, "Klavier garage", 3, 31, "PYX_41", PyxType},
    {TDemoProject::Woj, "Codeklavier achterdeur", 3, 32, "WOJ_43", WojType},
};

// One access code: the keypad's member ID, its slot number, and the digits and name that go into
// the keypad's action lines.
struct Code {
    const char *Keypad;
    int Number; // counted from 1
    const char *Digits;
    const char *Name;
};

constexpr Code codes[] = {
    {TDemoProject::Pyx42, 1, "1234", "Familie"}, {TDemoProject::Pyx42, 2, "2580", "Poetsvrouw"},
    {TDemoProject::Pyx42, 5, "7391", "Buren"},   {TDemoProject::Pyx41, 1, "4321", "Garage"},
    {TDemoProject::Pyx41, 3, "9050", "Tuinman"}, {TDemoProject::Woj, 1, "1111", "Achterdeur"},
};

// The action line holding code 1's digits; each later code sits stride lines further on.
constexpr int FirstCodeLine = 23;
// The small project's last member ID; the large one numbers on from here.
constexpr int LastSmallMember = 1008;
// The large project's own members sit from this group on, clear of the
// small project's groups 1 to 3, 256 addresses to a group.
constexpr int FirstLargeGroup = 4;

// Firmware 41 and older use three lines per code, newer firmware two.
int stride(const QString &version) {
    // The firmware number is what follows the last underscore: "PYX_41" gives 41 and stride 3,
    // "WOJ_43" gives 43 and stride 2; a version with no number there reads as 0 and gets stride 3.
    return version.section(u'_', -1).toInt() <= 41 ? 3 : 2;
}

// The columns of one INSERT, filled row by row and sent in one batch.
template <int Columns> class Batch {
public:
    // Values are appended column by column, so FColumns[i] holds column i of every row, in the
    // order the rows were added.
    void add(const std::array<QVariant, Columns> &row) {
        for (int i = 0; i < Columns; ++i)
            FColumns[i] << row[i];
    }

    // Each column list is bound to one placeholder in order, and execBatch runs the statement once
    // per row; a failed prepare or execute throws EFirebirdError with the driver's text.
    void insert(QSqlDatabase db, const QString &sql) const {
        QSqlQuery query(db);
        if (!query.prepare(sql))
            throw EFirebirdError(QStringLiteral("Demo project: ") + query.lastError().text());
        for (const QVariantList &column : FColumns)
            query.addBindValue(column);
        if (!query.execBatch())
            throw EFirebirdError(QStringLiteral("Demo project: ") + query.lastError().text());
    }

private:
    std::array<QVariantList, Columns> FColumns;
};

struct Keypad {
    QString Id;
    QString Version;
};

} // namespace

void TDemoProject::fill(QSqlDatabase db, TSize size) {
    Batch<6> memberRows;
    QList<Keypad> keypads;
    for (const Member &m : members) {
        memberRows.add({QString::fromLatin1(m.Id), QString::fromLatin1(m.Name), m.Group, m.Address,
                        QString::fromLatin1(m.Version), m.Type});
        if (m.Type == PyxType || m.Type == WojType)
            keypads << Keypad{QString::fromLatin1(m.Id), QString::fromLatin1(m.Version)};
    }

    // Lines keyed by (keypad, line number): action id and data name.
    QHash<QString, QPair<QString, QString>> lines;
    // Keys read like "1006/25": the keypad's member ID, a slash and the line number.
    auto key = [](const QString &keypad, int line) { return keypad + u'/' + QString::number(line); };
    auto addCode = [&](const QString &keypad, const QString &version, int number, const QString &digits,
                       const QString &name) {
        const int codeLine = FirstCodeLine + (number - 1) * stride(version);
        lines.insert(key(keypad, codeLine), {QStringLiteral("DATAW"), digits});
        lines.insert(key(keypad, codeLine + 1), {QStringLiteral("DATAW"), name});
    };
    for (const Code &c : codes) {
        const QString keypad = QString::fromLatin1(c.Keypad);
        // The keypad's version is looked up among the members just listed, because the stride
        // depends on it.
        const auto k = std::find_if(keypads.cbegin(), keypads.cend(),
                                    [&](const Keypad &each) { return each.Id == keypad; });
        addCode(keypad, k->Version, c.Number, QString::fromLatin1(c.Digits), QString::fromLatin1(c.Name));
    }

    if (size == Large) {
        // Keypads spread among the other modules, every eleventh member,
        // with a mix of firmware and up to four codes each.
        static const char *const keypadVersions[] = {"PYX_42", "PYX_41", "WOJ_42", "PYX_43", "WOJ_43"};
        // 178 − 3 = 175 keypads still to add.
        int extraKeypads = LargeKeypads - int(keypads.size());
        // Generates 2000 − 8 = 1992 members with IDs 1009 to 3000.
        for (int n = 0; n < LargeMembers - int(std::size(members)); ++n) {
            const QString id = QString::number(LastSmallMember + 1 + n);
            // n = 300 gives group 4 + 1 = 5 and address 300 − 256 = 44.
            const int group = FirstLargeGroup + n / 256;
            const int address = n % 256;
            // There are 182 multiples of 11 from 0 to 1991, so all 175 keypads fit; after the last
            // one, multiples of 11 fall through to dimmers and relays.
            if (n % 11 == 0 && extraKeypads > 0) {
                --extraKeypads;
                const int k = int(keypads.size());
                // The first added keypad has k = 3 and gets "PYX_43"; later ones cycle through the
                // five versions.
                const QString version = QString::fromLatin1(keypadVersions[k % std::size(keypadVersions)]);
                const bool woj = version.startsWith(QLatin1String("WOJ"));
                memberRows.add({id, QStringLiteral("Klavier %1").arg(k + 1), group, address, version,
                                woj ? WojType : PyxType});
                keypads << Keypad{id, version};
                // Keypad k gets k % 5 codes: k = 3 gets three, k = 5 none. For k = 3 and code 1: 3
                // × 7919 + 104729 = 128486, and mod 10000 gives "8486"; results below 1000 are
                // padded with zeros to four digits.
                for (int number = 1; number <= k % 5; ++number)
                    addCode(id, version, number,
                            QStringLiteral("%1").arg((k * 7919 + number * 104729) % 10000, 4, 10,
                                                     QLatin1Char('0')),
                            QStringLiteral("Gebruiker %1").arg(number));
            } else if (n % 3 == 0) {
                memberRows.add({id, QStringLiteral("Dimmer %1").arg(n + 1), group, address,
                                QStringLiteral("GLW3H_15"), DimmerType});
            } else {
                memberRows.add({id, QStringLiteral("Relais %1").arg(n + 1), group, address,
                                QStringLiteral("QTV_5"), RelayType});
            }
        }
    }

    Batch<6> actionRows;
    for (const Keypad &keypad : std::as_const(keypads)) {
        for (int line = 1; line <= ActionLines; ++line) {
            QString actionId;
            QString dataName;
            int function = 0;
            int onOff = 0;
            if (line == 1) {
                // The first line of every keypad opens the door lock (toggle).
                actionId = QStringLiteral("1003");
                function = 2 * 16;
                onOff = -1;
            }
            // A digit or name line set by a code replaces the defaults above; any other line keeps
            // them.
            const auto found = lines.constFind(key(keypad.Id, line));
            if (found != lines.constEnd()) {
                actionId = found->first;
                dataName = found->second;
            }
            // The order matches the PYX insert's placeholders: member, action, function, on/off,
            // line number, data name.
            actionRows.add({keypad.Id, actionId, function, onOff, line, dataName});
        }
    }

    if (!db.transaction())
        throw EFirebirdError(QStringLiteral("Demo project: ") + db.lastError().text());
    try {
        // SELECTABLE, LIVE and SCREENID get the same constants for every member.
        memberRows.insert(db,
                          QStringLiteral("INSERT INTO \"MEMBERS\" (\"MEMBERID\", \"NAME\", \"GROUP\", "
                                         "\"ADDRESS\", \"VERSION\", \"MEMBERTYPE\", \"SELECTABLE\", "
                                         "\"LIVE\", \"SCREENID\") VALUES (?, ?, ?, ?, ?, ?, -1, -1, '')"));
        actionRows.insert(db,
                          QStringLiteral("INSERT INTO \"PYX\" (\"MEMBERID\", \"ACTIONID\", \"FUNCTION\", "
                                         "\"ON_OFF\", \"ACTIONNR\", \"DATAAD\", \"DATAGR\", \"DATANAME\") "
                                         "VALUES (?, ?, ?, ?, ?, 0, 0, ?)"));
        Batch<1> version;
        version.add({1});
        // One DBVERSIE row with the value 1 is written together with the project.
        version.insert(db, QStringLiteral("INSERT INTO \"DBVERSIE\" (\"VERSIE\") VALUES (?)"));
    } catch (...) {
        // Any failure, an EFirebirdError from a batch included, undoes every insert before the
        // exception goes on.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EFirebirdError(QStringLiteral("Demo project: ") + db.lastError().text());
}
