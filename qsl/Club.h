#pragma once
// One club-membership definition: a club slot 1 to 5 of the settings,
// [Clubs] First .. Fifth ("short name;long name") and the keys of the
// club's own section [FirstClub] .. [FifthClub].
#include <QString>

struct TClub
{
    QString Name;        // [Clubs] value before the first ";"
    QString Description; // [Clubs] value after the first ";"
    QString NewInfo = QStringLiteral("New %s member! (%c #%n)");
    QString NewBandInfo = QStringLiteral("New band %s member! (%c #%n)");
    QString NewModeInfo = QStringLiteral("New mode %s member! (%c #%n)");
    QString QSLNeededInfo = QStringLiteral("QSL needed for %s member! (%c #%n)");
    QString AlreadyConfirmedInfo = QStringLiteral("Already confirmed %s member! (%c #%n)");
    QString ClubFields = QStringLiteral("clubcall"); // column of the club table compared
    QString MainFields = QStringLiteral("call");     // QSO value compared with it
    QString StoreFields;
    QString StoreText;
    // Colours with red in the lowest byte.
    int NewColor = 255;
    int BandColor = 0xFF0000;
    int ModeColor = 0x00FF00;
    int QSLColor = 0xFF00FF;
    int AlreadyColor = 0;
    QString DateFrom = QStringLiteral("1945-01-01");
};

// The key of a slot in [Clubs] ("First" .. "Fifth"); its own section is
// this key followed by "Club". Empty outside 1 to 5.
inline QString ClubSlotKey(int slot)
{
    static const char *keys[] = {"First", "Second", "Third", "Fourth", "Fifth"};
    return slot >= 1 && slot <= 5 ? QLatin1String(keys[slot - 1]) : QString();
}
