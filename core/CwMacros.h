#pragma once
// CW macro texts: the records a macro is expanded with, and the token
// replacement itself. Plain functions without state; any thread.
#include <QString>

// The own station, read from [Station] at each expansion.
struct TCWMacroStation
{
    QString Call;
    QString Loc;
    QString Name;
    QString Qth;
};

// The QSO in work, filled by the calling window.
struct TCWMacroQso
{
    QString Call;
    QString Rst;       // report sent
    QString Stx;       // contest serial sent
    QString StxString; // contest exchange sent
    QString Srx;       // serial received
    QString SrxString; // exchange received
    QString Name;      // the other operator's name
    QString Greeting;  // "GM", "GA", ...
};

// Every "9" becomes "N" and every "0" becomes "T".
QString CutNumbers(const QString &text);

// The key of the contest run bank: "F1".."F10" become "F11".."F20"; any
// other name is returned unchanged.
QString ContestBankKey(const QString &key);

// Replaces every token ("%xnrs" .. "%c"), without regard to case, longer
// tokens before the shorter ones they begin with. A value inserted by one
// step is seen by the later steps.
QString ExpandContestMacros(const QString &text, const TCWMacroStation &station, const TCWMacroQso &qso);
