#pragma once
// Line lists of the small "dxcc_data" files.
#include <QStringList>

// The lines of a text file without carriage returns; empty when the file is
// missing or unreadable. A last line without a line feed counts; a final
// line feed adds no empty line.
QStringList ReadDxccTextLines(const QString &fileName);

#include <QStringView>
#include <initializer_list>

// The parts one after another (Qt 6.4 has no "+" for text views).
QString JoinViews(std::initializer_list<QStringView> parts);
