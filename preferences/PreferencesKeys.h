// Settings keys bound to the controls of the preferences pages, read and
// written as one list per section.
#pragma once

#include <QString>

#include <vector>

class QAbstractButton;
class QGroupBox;
class TColorBox;

struct TBoolKey
{
    QAbstractButton *Box;
    QString Key;
    bool Default;
};

struct TColorKey
{
    TColorBox *Box;
    QString Key;
    qint64 Default;
};

void LoadBools(const QString &section, const std::vector<TBoolKey> &keys);
void SaveBools(const QString &section, const std::vector<TBoolKey> &keys);
void LoadColors(const QString &section, const std::vector<TColorKey> &keys);
void SaveColors(const QString &section, const std::vector<TColorKey> &keys);

// A group of radio buttons named after it with their index: "rgShowFrom0",
// "rgShowFrom1"... The index of the checked one (0 with none checked);
// setting an index that has no button checks button 0.
int RadioIndex(const QGroupBox *group);
void SetRadioIndex(QGroupBox *group, int index);
