#pragma once
// Text of a file written in a Windows or ISO code page, as UTF-8.
#include <QByteArray>

enum class TCodePage { Windows1250, Windows1252, Iso8859_2, Iso8859_1 };

// Raises EHavrikError when the conversion is not available on this system.
QByteArray CodePageToUtf8(const QByteArray &bytes, TCodePage codePage);
