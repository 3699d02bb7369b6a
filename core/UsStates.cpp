/*
 * Supplies a fixed, built-in table of US states, made of literals alone, so it reads no file or
 * setting and has no failure path.
 */
#include "core/UsStates.h"

// Builds a fresh list on each call, so a caller may sort or filter its copy without touching
// anyone else's. The texts come from QStringLiteral, whose characters sit in the program's
// constant data and are not copied.
QStringList UsStateTexts()
{
    // Each entry is a two-letter code, a comma, one blank and the name: in "NC, North Carolina"
    // the name starts at index 4. Keep a new entry in code order, not name order: AK stands before
    // AL although Alabama sorts before Alaska.
    return {
        QStringLiteral("AK, Alaska"),         QStringLiteral("AL, Alabama"),        QStringLiteral("AR, Arkansas"),
        QStringLiteral("AZ, Arizona"),        QStringLiteral("CA, California"),     QStringLiteral("CO, Colorado"),
        QStringLiteral("CT, Connecticut"),    QStringLiteral("DE, Delaware"),       QStringLiteral("FL, Florida"),
        QStringLiteral("GA, Georgia"),        QStringLiteral("HI, Hawaii"),         QStringLiteral("IA, Iowa"),
        QStringLiteral("ID, Idaho"),          QStringLiteral("IL, Illinois"),       QStringLiteral("IN, Indiana"),
        QStringLiteral("KS, Kansas"),         QStringLiteral("KY, Kentucky"),       QStringLiteral("LA, Louisiana"),
        QStringLiteral("MA, Massachusetts"),  QStringLiteral("MD, Maryland"),       QStringLiteral("ME, Maine"),
        QStringLiteral("MI, Michigan"),       QStringLiteral("MN, Minnesota"),      QStringLiteral("MO, Missouri"),
        QStringLiteral("MS, Mississippi"),    QStringLiteral("MT, Montana"),        QStringLiteral("NC, North Carolina"),
        QStringLiteral("ND, North Dakota"),   QStringLiteral("NE, Nebraska"),       QStringLiteral("NH, New Hampshire"),
        QStringLiteral("NJ, New Jersey"),     QStringLiteral("NM, New Mexico"),     QStringLiteral("NV, Nevada"),
        QStringLiteral("NY, New York"),       QStringLiteral("OH, Ohio"),           QStringLiteral("OK, Oklahoma"),
        QStringLiteral("OR, Oregon"),         QStringLiteral("PA, Pennsylvania"),   QStringLiteral("RI, Rhode Island"),
        QStringLiteral("SC, South Carolina"), QStringLiteral("SD, South Dakota"),   QStringLiteral("TN, Tennessee"),
        QStringLiteral("TX, Texas"),          QStringLiteral("UT, Utah"),           QStringLiteral("VA, Virginia"),
        QStringLiteral("VT, Vermont"),        QStringLiteral("WA, Washington"),     QStringLiteral("WI, Wisconsin"),
        QStringLiteral("WV, West Virginia"),  QStringLiteral("WY, Wyoming"),
    };
}
