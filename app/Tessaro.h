#pragma once

#include <functional>

// The program body: one copy per logon session, the splash window, the
// modules in their fixed order, then the message loop. A second copy asks the
// running one to bring its window to the front and ends with exit code 0,
// without a word. createRemainingModules creates the
// modules that follow the folder and utility modules (parent qApp); it runs
// with the splash window showing. Returns the process exit code: 0, or 1 when
// creating the modules failed (its message has been shown).
int TessaroProgramBody(int argc, char **argv, const std::function<void()> &createRemainingModules);
