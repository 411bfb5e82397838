// TDataModuleKVS: the calculated fields of the members, of the action lines of
// every module model, of the touch-screen tables and of the read-out rows.

#include "DataMod.h"

#include "DiagnosticLogger.h"
#include "Exception.h"
#include "KVC_CStuff.h"

namespace {

QString S(const char *name) {
    return QString::fromLatin1(name);
}

TField *F(TClientDataSet *ds, const char *name) {
    return ds->FieldByName(S(name));
}

// Entry index of a list, empty outside it (a corrupt FUNCTION or FLANK must
// not stop the display of the other rows).
QString entry(const QStringList *list, int index) {
    if (!list || index < 0 || index >= list->size())
        return QString();
    return list->at(index);
}

// Name of a line's function: entry FUNCTION div 16 of the function names.
QString functionName(int function) {
    return entry(dmCStuff ? &dmCStuff->FunctionList : nullptr, function / 16);
}

QString flankName(int flank) {
    return entry(dmCStuff ? &dmCStuff->FlankList : nullptr, flank);
}

// Moves lookup onto the member with this MemberID (exact, case-sensitive).
bool findMember(TClientDataSet *lookup, const QString &memberID) {
    return lookup && lookup->Active() && lookup->Locate(S("MemberID"), memberID);
}

// Integer from text as the conversion of the line's own notation demands:
// anything else is an error of the row.
int strictInt(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text), S("EConvertError"));
    return value;
}

// The target of a data line: its own DATAAD, DATAGR and DATANAME.
void targetFromData(TClientDataSet *ds, const char *agr = "Agr") {
    F(ds, "Aad")->SetValue(F(ds, "DataAd")->Value());
    F(ds, agr)->SetValue(F(ds, "DataGr")->Value());
    F(ds, "AName")->SetValue(F(ds, "DataName")->Value());
}

void targetFromMember(TClientDataSet *ds, TClientDataSet *lookup, const char *agr = "Agr") {
    F(ds, "Aad")->SetValue(F(lookup, "Address")->Value());
    F(ds, agr)->SetValue(F(lookup, "Group")->Value());
    F(ds, "AName")->SetValue(F(lookup, "Name")->Value());
}

bool isDataLine(const QString &actionID) {
    return actionID == QLatin1String("DATAW") || actionID == QLatin1String("MISCW");
}

// Action line fields from the member named by ACTIONID in lookup. A missing
// member shows "Undefined Member" unless reportMissing is off; then the
// target fields stay empty.
void calcActionLine(TClientDataSet *ds, TClientDataSet *lookup, bool reportMissing) {
    const QString actionID = F(ds, "ActionID")->AsString();
    if (!actionID.isEmpty()) {
        if (findMember(lookup, actionID))
            targetFromMember(ds, lookup);
        else if (reportMissing)
            F(ds, "AName")->SetAsString(S("Undefined Member"));
    } else {
        F(ds, "Aad")->SetAsInteger(0);
        F(ds, "Agr")->SetAsInteger(0);
        F(ds, "AName")->SetAsString(QString());
        F(ds, "Afct")->SetAsString(QString());
    }
    if (isDataLine(actionID))
        targetFromData(ds);
    const int function = F(ds, "Function")->AsInteger();
    F(ds, "Afct")->SetAsString(function != 0 ? functionName(function) : QString());
}

// Pause and timer lines of the relay and logic modules: "PAUZE" + unit digit
// + value, "RELTIM" + value.
void calcPauseLine(TClientDataSet *ds, int secondsUnit, bool timers) {
    const QString actionID = F(ds, "ActionID")->AsString();
    if (actionID.startsWith(QLatin1String("PAUZE"))) {
        const int value = strictInt(actionID.mid(6));
        const int unit = strictInt(actionID.mid(5, 1));
        F(ds, "Aad")->SetAsInteger(value);
        F(ds, "Agr")->SetAsInteger(unit);
        F(ds, "AName")
            ->SetAsString(QStringLiteral("Internal Pauze: ") + QString::number(value) +
                          (unit == secondsUnit ? QStringLiteral(" sec") : QStringLiteral(" min")));
    } else if (timers && actionID.startsWith(QLatin1String("RELTIM"))) {
        const int value = strictInt(actionID.mid(6));
        F(ds, "Aad")->SetAsInteger(value);
        F(ds, "Agr")->SetAsInteger(0);
        F(ds, "AName")->SetAsString(QStringLiteral("Timer Value: ") + QString::number(value));
    }
}

// Button caption and indicator of a touch-screen button from its member.
void calcButton(TClientDataSet *ds, TClientDataSet *lookup) {
    if (!findMember(lookup, F(ds, "ActionID")->AsString()))
        return;
    F(ds, "ActionCapt")->SetValue(F(lookup, "Name")->Value());
    F(ds, "IndAd")->SetValue(F(lookup, "Address")->Value());
    F(ds, "IndGr")->SetValue(F(lookup, "Group")->Value());
}

} // namespace

void TDataModuleKVS::CalcActionFields(TClientDataSet *DataSet) {
    calcActionLine(DataSet, cdsGetMemberData, true);
}

void TDataModuleKVS::cdsCalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
}

void TDataModuleKVS::cdsZO3CalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
}

void TDataModuleKVS::cdsMembersCalcFields(TClientDataSet *DataSet) {
    if (!cdsGetMemberData || !cdsGetMemberData->Active())
        return;
    try {
        const QString screenID = F(DataSet, "ScreenID")->AsString();
        // A screen member that does not exist shows no screen, like an empty SCREENID.
        if (!screenID.isEmpty() && findMember(cdsGetMemberData, screenID)) {
            F(DataSet, "ScreenAddress")->SetValue(F(cdsGetMemberData, "Address")->Value());
            F(DataSet, "ScreenGroup")->SetValue(F(cdsGetMemberData, "Group")->Value());
            F(DataSet, "ScreenName")->SetValue(F(cdsGetMemberData, "Name")->Value());
        } else {
            F(DataSet, "ScreenAddress")->SetAsInteger(0);
            F(DataSet, "ScreenGroup")->SetAsInteger(0);
            F(DataSet, "ScreenName")->SetAsString(QString());
        }
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("cdsMembersCalcFields: "), E);
    }
}

void TDataModuleKVS::cdsReadOutCalcFields(TClientDataSet *DataSet) {
    const int lsb1 = F(DataSet, "LSB1")->AsInteger();
    const int msb = F(DataSet, "MSB")->AsInteger();
    int onOff = -1;
    int trigger = lsb1;
    if (lsb1 >= 128)
        trigger = lsb1 - 128;
    else if (msb == 0)
        onOff = 0;
    // A line below 128 with a function byte is active; its trigger is read
    // as it stands.
    switch (trigger) {
    case 1:
        trigger = 0;
        break;
    case 2:
        trigger = 1;
        break;
    case 3:
        trigger = 2;
        break;
    case 4:
        trigger = 3;
        break;
    case 8:
        trigger = 4;
        break;
    case 32:
        trigger = 5;
        break;
    case 64:
        trigger = 9;
        break;
    case 68:
        trigger = 10;
        break;
    default:
        break;
    }
    F(DataSet, "On_Off")->SetAsInteger(onOff);
    F(DataSet, "Flank")->SetAsInteger(trigger);
    F(DataSet, "Function")->SetAsInteger((msb / 16) * 16);
    F(DataSet, "Group")->SetAsInteger(msb % 16);
    F(DataSet, "AFct")->SetAsString(msb / 16 == 0 ? S("-") : functionName(msb));
}

void TDataModuleKVS::cdsJMBCalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
    if (F(DataSet, "Function")->AsInteger() == 17)
        F(DataSet, "Afct")->SetAsString(S("****"));
}

void TDataModuleKVS::ActionFlankCalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
    if (!F(DataSet, "ActionID")->AsString().isEmpty())
        F(DataSet, "AFlank")->SetAsString(flankName(F(DataSet, "Flank")->AsInteger()));
}

void TDataModuleKVS::cdsHFOCalcFields(TClientDataSet *DataSet) {
    ActionFlankCalcFields(DataSet);
}

void TDataModuleKVS::cdsMTReactCalcFields(TClientDataSet *DataSet) {
    ActionFlankCalcFields(DataSet);
}

void TDataModuleKVS::cdsMTSpeedActCalcFields(TClientDataSet *DataSet) {
    ActionFlankCalcFields(DataSet);
}

void TDataModuleKVS::cdsMTCommActCalcFields(TClientDataSet *DataSet) {
    ActionFlankCalcFields(DataSet);
}

void TDataModuleKVS::cdsMTActCalcFields(TClientDataSet *DataSet) {
    calcActionLine(DataSet, cdsMTLookup1, false);
    if (!F(DataSet, "ActionID")->AsString().isEmpty())
        F(DataSet, "AFlank")->SetAsString(flankName(F(DataSet, "Flank")->AsInteger()));
}

void TDataModuleKVS::cdsUZKCalcFields(TClientDataSet *DataSet) {
    const QString actionID = F(DataSet, "ActionID")->AsString();
    if (!actionID.isEmpty()) {
        const bool pushPulse = actionID.startsWith(QLatin1String("PushPulse"));
        if (pushPulse || isDataLine(actionID))
            targetFromData(DataSet, "AGr");
        else if (findMember(cdsGetMemberData, actionID))
            targetFromMember(DataSet, cdsGetMemberData, "AGr");
        else
            F(DataSet, "AName")->SetAsString(S("Undefined Member"));
        const int flank = F(DataSet, "Flank")->AsInteger();
        F(DataSet, "AFlank")->SetAsString(flankName(flank));
        if (flank == 5) {
            // A pulse counter line.
            F(DataSet, "AFlank")->SetAsString(S("----"));
            if (!pushPulse) {
                F(DataSet, "Aad")->SetAsInteger(0);
                F(DataSet, "AGr")->SetAsInteger(0);
                F(DataSet, "AName")->SetAsString(S("Pulsteller"));
            }
        }
    }
    const int function = F(DataSet, "Function")->AsInteger();
    F(DataSet, "Afct")->SetAsString(function != 0 ? functionName(function) : QString());
}

void TDataModuleKVS::cdsInOldCalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
    const QString actionID = F(DataSet, "ActionID")->AsString();
    const int flank = F(DataSet, "Flank")->AsInteger();
    if (!actionID.isEmpty()) {
        F(DataSet, "Aflank")->SetAsString(flankName(flank));
    } else if (flank == 5) {
        F(DataSet, "AName")->SetAsString(S("Pulsteller"));
        F(DataSet, "Aflank")->SetAsString(S("---"));
    }
    if (actionID.startsWith(QLatin1String("PushPulse")))
        targetFromData(DataSet);
}

void TDataModuleKVS::cdsQTVCalcFields(TClientDataSet *DataSet) {
    try {
        CalcActionFields(DataSet);
        F(DataSet, "AActionNr")->SetAsInteger(F(DataSet, "ActionNr")->AsInteger() - 42);
        calcPauseLine(DataSet, 1, true);
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("QTVCalcFields: "), E);
    }
}

void TDataModuleKVS::cdsOldLogicCalcFields(TClientDataSet *DataSet) {
    CalcActionFields(DataSet);
    F(DataSet, "AActionNr")->SetAsInteger(F(DataSet, "ActionNr")->AsInteger() - 65);
    calcPauseLine(DataSet, 8, false);
}

void TDataModuleKVS::cdsMTButCalcFields(TClientDataSet *DataSet) {
    calcButton(DataSet, cdsMTLookup1);
}

void TDataModuleKVS::cdsMTSpeedButCalcFields(TClientDataSet *DataSet) {
    calcButton(DataSet, cdsMTLookup1);
}

void TDataModuleKVS::cdsMTCommButCalcFields(TClientDataSet *DataSet) {
    calcButton(DataSet, cdsMTLookup1);
}

void TDataModuleKVS::cdsNuvoPlayersCalcFields(TClientDataSet *DataSet) {
    const QString memberID = F(DataSet, "MemberID")->AsString();
    // A player without a member, or with one that no longer exists, shows none.
    if (!memberID.isEmpty() && findMember(cdsGetMemberData, memberID)) {
        F(DataSet, "Name")->SetValue(F(cdsGetMemberData, "Name")->Value());
        F(DataSet, "Group")->SetValue(F(cdsGetMemberData, "Group")->Value());
        F(DataSet, "Address")->SetValue(F(cdsGetMemberData, "Address")->Value());
    } else {
        F(DataSet, "Name")->SetAsString(QString());
        F(DataSet, "Group")->SetAsInteger(0);
        F(DataSet, "Address")->SetAsInteger(0);
    }
}
