#pragma once

// The program's modules as the program body creates them, in its order, and
// their end in the opposite order; for tests and benchmarks that make the
// main window themselves.
class ProgramModules {
public:
    ProgramModules() = delete;

    static void create();
    // Frees what create made; closes the datasets and the server link first.
    static void destroy();
};
