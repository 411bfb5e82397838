// Printing the code list: code numbers and names, never the codes.
#include "uMainFormTessaro.h"

void TMainFormTessaro::btnPrintClick() {}
