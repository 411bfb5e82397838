#pragma once

#include <QSqlDatabase>

// A small, realistic project for demonstrations and tests: relays, dimmers
// and three code keypads (a PYX with firmware 42, a PYX with firmware 41 and
// a WOJ), each keypad with its action lines numbered 1 to 112 and some codes
// and names set. The large one adds to it, for benchmarks, up to 2,000
// members in all, 178 of them keypads (about 20,000 action lines).
class TDemoProject {
public:
    enum TSize { Small, Large };

    // Member IDs of the keypads.
    static constexpr const char *Pyx42 = "1006";
    static constexpr const char *Pyx41 = "1007";
    static constexpr const char *Woj = "1008";
    // Lines of each keypad's action table.
    static constexpr int ActionLines = 112;
    // Members and keypads of the large project, the small one's included.
    static constexpr int LargeMembers = 2000;
    static constexpr int LargeKeypads = 178;

    // Fills an empty project database in one transaction.
    static void fill(QSqlDatabase db, TSize size = Small);
};
