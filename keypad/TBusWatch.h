#pragma once

#include "TKeypadModule.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What the bus tells about the keypads besides read-outs: whether the link
// proved alive after a slot's telegrams went out, and programming sequences
// (header, data word, line word) that another client sent to a keypad of
// the project. The home server's relay never hands a client its own
// telegrams back, so every sequence heard is someone else's.
class TBusWatch {
public:
    struct TSlot {
        QString MemberID;
        int ActionNr = 0;
        bool operator==(const TSlot &) const = default;
    };
    struct TProgrammed {
        TKeypadModule Module;
        int Slot = 0;
        int ActionNr = 0;
    };

    // The keypads whose programming is watched.
    void SetKeypads(const QList<TKeypadModule> &Keypads);
    // A telegram received: the link is alive, and a programming sequence of
    // a keypad's code row that it completes is returned.
    std::optional<TProgrammed> Heard(quint8 LSB, quint8 MSB);
    // The link proved alive in another way (it has just connected).
    void Alive();
    // A slot's telegrams went out.
    void Sent(const QString &MemberID, int ActionNr);
    // The link was found dead: the slots sent since it last proved alive,
    // oldest first; they are forgotten here.
    QList<TSlot> Dead();

private:
    enum class TStep { Idle, Data, Line };
    QHash<QPair<int, int>, TKeypadModule> FKeypads;
    TStep FStep = TStep::Idle;
    std::optional<TKeypadModule> FTarget;
    QList<TSlot> FUnproven;
};
