#pragma once
// The free lines of the program's ADIF headers (export, error file).
#include "core/Version.h"

#include <QDate>
#include <QString>

// Line 3: the program's makers with the current year.
inline QString AdifHeaderCreditLine()
{
    return QStringLiteral("(C) ") + QString::number(QDate::currentDate().year()) + QStringLiteral(" by the HAVRIK developers");
}

// Line 5: the program's web address.
inline QString AdifHeaderWebLine()
{
    return QStringLiteral("#Internet: ") + QLatin1String(cHomePage);
}
