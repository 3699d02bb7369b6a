/*
 * Turns the stored settings of a radio or rotator into the command-line arguments of its hamlib
 * daemon, and fills the model and serial port lists. Device settings are read afresh from
 * ConfigIni at each call into one THamlibCtldSettings, which RigctldSerialArgs turns into text, so
 * nothing is kept between calls. Without a settings store the texts are empty and the numbers 0.
 */
#include "core/HamlibArgs.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <QComboBox>

namespace {

// Every device key is per computer.
QString Key(const char *name)
{
    return QString::fromLatin1(name) + QStringLiteral("_win");
}

QString Text(const QString &section, const char *name)
{
    return ConfigIni ? ConfigIni->ReadString(section, Key(name), QString()) : QString();
}

int Number(const QString &section, const char *name)
{
    return ConfigIni ? ConfigIni->ReadInteger(section, Key(name), 0) : 0;
}

// Radios and rotators share this reader; only the section and the names of the port and
// extra-argument keys differ. For radio 1 the port comes from RigCtldPort_win in section TRX1.
THamlibCtldSettings ReadDevice(const QString &section, const char *portKey, const char *extraKey)
{
    THamlibCtldSettings s;
    s.Model = Text(section, "model");
    s.Device = Text(section, "device");
    s.Port = Text(section, portKey);
    s.ExtraArgs = Text(section, extraKey);
    s.SerialSpeed = Number(section, "SerialSpeed");
    s.DataBits = Number(section, "DataBits");
    s.StopBits = Number(section, "StopBits");
    s.Parity = Number(section, "Parity");
    s.HandShake = Number(section, "HandShake");
    s.Dtr = Number(section, "DTR");
    s.Rts = Number(section, "RTS");
    // hamlib listens on every address by default; the user may choose one.
    s.LocalOnly = !HamlibArgsHaveListenAddress(s.ExtraArgs);
    return s;
}

} // namespace

QString TdmUtils::RigctldArguments(int rigNr) const
{
    return RigctldSerialArgs(ReadDevice(QStringLiteral("TRX") + QString::number(rigNr), "RigCtldPort",
                                        "ExtraRigCtldArgs"));
}

QString TdmUtils::RotctldArguments(int rotNr) const
{
    return RigctldSerialArgs(ReadDevice(QStringLiteral("ROT") + QString::number(rotNr), "RotCtldPort",
                                        "ExtraRotCtldArgs"));
}

void TdmUtils::FillRigModelCombo(const QString &currentModel, const QString &listerPath, QComboBox *combo) const
{
    QStringList list;
    RunModelLister(listerPath, list);
    combo->clear(); // a refill must not repeat the models
    ParseModelList(currentModel, list, combo);
}

// The model is the text before the first blank, so "1 Dummy" gives "1"; an item without a blank
// gives an empty text.
QString TdmUtils::RigModelFromComboItem(const QString &itemText) const
{
    const qsizetype blank = itemText.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : itemText.left(blank);
}

void TdmUtils::FillSerialPortCombo(const QString &currentPort, QComboBox *combo) const
{
    QStringList ports;
    ListSerialPorts(ports);
    if (!currentPort.isEmpty() && !ports.contains(currentPort))
        ports << currentPort; // a port unplugged for now stays selectable
    combo->clear();
    combo->addItems(ports);
    // A non-empty current port is in the list by now, because it was appended above if the system
    // did not report it; an index of -1 leaves nothing selected.
    const int index = combo->findText(currentPort, Qt::MatchExactly);
    combo->setCurrentIndex(index);
    if (combo->isEditable())
        combo->setEditText(currentPort);
}
