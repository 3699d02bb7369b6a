#pragma once
// The free lines of the program's ADIF headers (export, error file).
#include "core/Version.h"
#include "core/dmUtils.h"

#include <QDate>
#include <QString>

// Line 3: the program's makers with the current year (of the program's clock).
inline QString AdifHeaderCreditLine()
{
    const int year = dmUtils ? dmUtils->GetUtcDateTime().date().year() : QDate::currentDate().year();
    return QStringLiteral("(C) ") + QString::number(year) + QStringLiteral(" by the HAVRIK developers");
}

// Line 5: the program's web address; an empty line while there is none.
inline QString AdifHeaderWebLine()
{
    return HasHomePage() ? QStringLiteral("#Internet: ") + QLatin1String(cHomePage) : QString();
}
