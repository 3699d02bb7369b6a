// The texts of a coloured panel's lines, for the tests of the windows that use one.
#pragma once

#include "spots/colorMemo.h"

#include <QStringList>

inline QStringList MemoTexts(const TcolorMemo &memo)
{
    QStringList lines;
    for (int i = 0; i <= memo.LastLineIndex(); ++i) {
        QString text;
        TColor textColor = 0, backColor = 0;
        qint32 tag = 0;
        memo.ReadLine(text, textColor, backColor, tag, i);
        lines << text;
    }
    return lines;
}
