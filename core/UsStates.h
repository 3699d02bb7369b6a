#pragma once
// The 50 US states as "code, name" texts ("AK, Alaska" .. "WY, Wyoming"),
// ordered by their two-letter code.
#include <QStringList>

QStringList UsStateTexts();
