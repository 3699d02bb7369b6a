/*
 * Copies settings between the ini file and lists of bound controls, with load and save walking the
 * same kind of list so that both use the same keys. The radio helpers turn a group's checked
 * button into a number and back by way of object names.
 */
#include "preferences/PreferencesKeys.h"

#include "core/MyIni.h"
#include "preferences/PreferencesWidgets.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QRadioButton>

void LoadBools(const QString &section, const std::vector<TBoolKey> &keys)
{
    for (const TBoolKey &k : keys)
        k.Box->setChecked(ConfigIni->ReadBool(section, k.Key, k.Default));
}

void SaveBools(const QString &section, const std::vector<TBoolKey> &keys)
{
    for (const TBoolKey &k : keys)
        ConfigIni->WriteBool(section, k.Key, k.Box->isChecked());
}

void LoadColors(const QString &section, const std::vector<TColorKey> &keys)
{
    for (const TColorKey &k : keys)
        k.Box->SetSelected(ConfigIni->ReadInteger(section, k.Key, int(k.Default)));
}

void SaveColors(const QString &section, const std::vector<TColorKey> &keys)
{
    for (const TColorKey &k : keys)
        ConfigIni->WriteInteger(section, k.Key, int(k.Box->Selected()));
}

int RadioIndex(const QGroupBox *group)
{
    // The index is what follows the group's name: "rgShowFrom1" without "rgShowFrom" leaves "1",
    // so 1. A suffix that is not a number gives 0.
    for (QRadioButton *button : group->findChildren<QRadioButton *>())
        if (button->isChecked())
            return button->objectName().mid(group->objectName().size()).toInt();
    return 0;
}

void SetRadioIndex(QGroupBox *group, int index)
{
    auto *button = group->findChild<QRadioButton *>(group->objectName() + QString::number(index));
    if (!button)
        button = group->findChild<QRadioButton *>(group->objectName() + QStringLiteral("0"));
    if (button)
        button->setChecked(true);
}
