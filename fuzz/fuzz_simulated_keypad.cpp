// The simulated keypad module's telegram handling: any sequence of bus
// telegrams may reach a module. Its memory keeps its 245 bytes; a telegram
// changes at most the line its own LSB names (the line word of a programming
// sequence, bank 0); only the read-out request addressed to the module asks
// for a read-out, and its answer is 489 "Readout" telegrams of the module's
// group whose odd ones (counted from 1) carry the memory bytes in order.
//
// Input: [group byte][address byte][telegrams as LSB, MSB...]. A last lone
// byte is ignored, as on the bus.
//
//   ./fuzz_simulated_keypad -max_total_time=300 corpus-dir <repo>/fuzz/corpus/keypad
//
// The same entry point replays the seed corpus in the home server tests.
#include "SimulatedKeypad.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Longer sequences add nothing the state machine has not seen; they only slow down.
constexpr size_t MaxTelegrams = 2048;

void fail(const char *what, size_t at, int detail) {
    std::fprintf(stderr, "%s (telegram %zu, %d)\n", what, at, detail);
    std::abort();
}

void checkReadout(const TSimulatedKeypad &module, size_t at) {
    const QList<QPair<quint8, quint8>> telegrams = module.readout();
    if (telegrams.size() != 2 * TSimulatedKeypad::MemorySize - 1)
        fail("a read-out of the wrong length", at, int(telegrams.size()));
    const QByteArray &memory = module.memory();
    for (qsizetype i = 0; i < telegrams.size(); ++i) {
        if (telegrams.at(i).second != 0x90 + module.group())
            fail("a read-out telegram that is no Readout of the module's group", at, int(i));
        if (i % 2 == 0 && telegrams.at(i).first != quint8(memory.at(i / 2)))
            fail("a read-out telegram that does not carry its memory byte", at, int(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int group = data[0] & 0x0F;
    const int address = data[1];
    TSimulatedKeypad module(QStringLiteral("fuzz"), group, address);
    if (module.group() != group || module.address() != address)
        fail("the module does not keep its group and address", 0, group);

    const size_t count = (size - 2) / 2 < MaxTelegrams ? (size - 2) / 2 : MaxTelegrams;
    for (size_t at = 0; at < count; ++at) {
        const quint8 lsb = data[2 + 2 * at];
        const quint8 msb = data[3 + 2 * at];
        const QByteArray before = module.memory();
        const bool asksReadout = module.handle(lsb, msb);
        const QByteArray &after = module.memory();
        if (after.size() != TSimulatedKeypad::MemorySize)
            fail("the memory changed its size", at, int(after.size()));
        for (qsizetype i = 0; i < after.size(); ++i)
            if (after.at(i) != before.at(i) && (msb != 0 || i / 2 != lsb))
                fail("a memory byte outside the programmed line changed", at, int(i));
        if (asksReadout) {
            if (msb != 0xD0 + group || lsb != address)
                fail("a read-out asked by a telegram not addressed to the module", at, msb);
            checkReadout(module, at);
        }
    }
    // The answer is well formed whatever the memory came to hold.
    checkReadout(module, count);
    return 0;
}
