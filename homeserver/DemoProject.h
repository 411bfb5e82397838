#pragma once

#include <QSqlDatabase>

// A small, realistic project for demonstrations and tests: relays, dimmers
// and three code keypads (a PYX with firmware 42, a PYX with firmware 41 and
// a WOJ), each keypad with its action lines numbered 1 to 112 and some codes
// and names set.
class TDemoProject {
public:
    // Member IDs of the keypads.
    static constexpr const char *Pyx42 = "1006";
    static constexpr const char *Pyx41 = "1007";
    static constexpr const char *Woj = "1008";
    // Lines of each keypad's action table.
    static constexpr int ActionLines = 112;

    // Fills an empty project database in one transaction.
    static void fill(QSqlDatabase db);
};
