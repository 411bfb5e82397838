#include "Tessaro.h"

int main(int argc, char **argv) {
    return TessaroProgramBody(argc, argv, [] {
        // The project data, bus, discovery and server connection modules and
        // the main window are created here, in that order.
    });
}
