// Choosing a combo box entry by its text.
#pragma once

#include <QComboBox>

// Selects the entry with the text; an editable box without one takes the
// text as typed, another keeps its selection.
inline void SelectComboText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->isEditable())
        combo->setEditText(text);
}
