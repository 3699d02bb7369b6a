// Colours as the settings files keep them: integers in blue-green-red byte
// order (255 is pure red), system colours as 0x80000000 plus their index,
// or the colour text (a standard colour's name, else "$" and eight
// hexadecimal digits).
#pragma once

#include <QColor>
#include <QString>

// "clYellow" or "$00123456"; the value's low 32 bits.
QString ColorToText(qint64 color);
// Names (any letter case), "$" + hex digits or a decimal number; anything
// else gives the default.
qint64 TextToColor(const QString &text, qint64 defaultColor);
// The name a user reads: "Yellow", "Window text", "Custom #123456" (red,
// green, blue); never stored.
QString ColorDisplayName(qint64 color);
// Plain colours; system colours show as the palette's window text colour.
QColor ColorToQColor(qint64 color);
qint64 QColorToColor(const QColor &color);
