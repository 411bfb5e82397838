#include "DemoProject.h"

#include "FirebirdDatabase.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct Member {
    const char *Id;
    const char *Name;
    int Group;
    int Address;
    const char *Version;
    int Type;
};

// Relays (QTV), dimmers (GLW3H) and the keypads.
constexpr Member members[] = {
    {"1001", "Keuken", 1, 10, "QTV_5", 1},
    {"1002", "Living", 1, 11, "QTV_5", 1},
    {"1003", "Voordeur slot", 1, 12, "QTV_5", 1},
    {"1004", "Eetkamer", 2, 20, "GLW3H_15", 2},
    {"1005", "Slaapkamer", 2, 21, "GLW3H_15", 2},
    {TDemoProject::Pyx42, "Klavier voordeur", 3, 30, "PYX_42", 6},
    {TDemoProject::Pyx41, "Klavier garage", 3, 31, "PYX_41", 6},
    {TDemoProject::Woj, "Codeklavier achterdeur", 3, 32, "WOJ_43", 10},
};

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

// Code rows start at line 23; firmware above 41 uses 2 lines per code, else 3.
int stride(const char *keypad) {
    return QLatin1String(keypad) == QLatin1String(TDemoProject::Pyx41) ? 3 : 2;
}

void run(QSqlQuery &query, const QVariantList &values) {
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        throw EFirebirdError(QStringLiteral("Demo project: ") + query.lastError().text());
}

} // namespace

void TDemoProject::fill(QSqlDatabase db) {
    if (!db.transaction())
        throw EFirebirdError(QStringLiteral("Demo project: ") + db.lastError().text());
    try {
        QSqlQuery member(db);
        member.prepare(
            QStringLiteral("INSERT INTO \"MEMBERS\" (\"MEMBERID\", \"NAME\", \"GROUP\", \"ADDRESS\", "
                           "\"VERSION\", \"MEMBERTYPE\", \"SELECTABLE\", \"LIVE\", \"SCREENID\") "
                           "VALUES (?, ?, ?, ?, ?, ?, -1, -1, '')"));
        for (const Member &m : members)
            run(member, {QString::fromLatin1(m.Id), QString::fromLatin1(m.Name), m.Group, m.Address,
                         QString::fromLatin1(m.Version), m.Type});

        // Lines keyed by (keypad, line number): action id and data name.
        QHash<QString, QPair<QString, QString>> lines;
        auto key = [](const char *keypad, int line) {
            return QString::fromLatin1(keypad) + u'/' + QString::number(line);
        };
        for (const Code &c : codes) {
            const int codeLine = 23 + (c.Number - 1) * stride(c.Keypad);
            lines.insert(key(c.Keypad, codeLine), {QStringLiteral("DATAW"), QString::fromLatin1(c.Digits)});
            lines.insert(key(c.Keypad, codeLine + 1), {QStringLiteral("DATAW"), QString::fromLatin1(c.Name)});
        }

        QSqlQuery action(db);
        action.prepare(
            QStringLiteral("INSERT INTO \"PYX\" (\"MEMBERID\", \"ACTIONID\", \"FUNCTION\", \"ON_OFF\", "
                           "\"ACTIONNR\", \"DATAAD\", \"DATAGR\", \"DATANAME\") "
                           "VALUES (?, ?, ?, ?, ?, 0, 0, ?)"));
        for (const char *keypad : {Pyx42, Pyx41, Woj}) {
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
                const auto found = lines.constFind(key(keypad, line));
                if (found != lines.constEnd()) {
                    actionId = found->first;
                    dataName = found->second;
                }
                run(action, {QString::fromLatin1(keypad), actionId, function, onOff, line, dataName});
            }
        }

        QSqlQuery version(db);
        version.prepare(QStringLiteral("INSERT INTO \"DBVERSIE\" (\"VERSIE\") VALUES (?)"));
        run(version, {1});
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EFirebirdError(QStringLiteral("Demo project: ") + db.lastError().text());
}
