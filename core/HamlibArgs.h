#pragma once
// Command-line arguments of the hamlib daemons rigctld and rotctld, their
// model listings and the computer's serial ports.
#include <QString>
#include <QStringList>

class QComboBox;

// One device section of the settings ("TRX1", "ROT2"). The integers are item
// numbers of the preferences' choice lists; 0 ("default") passes nothing.
struct THamlibCtldSettings
{
    QString Model;
    QString Device;
    QString Port;
    QString ExtraArgs;
    int SerialSpeed = 0; // 1..9: 1200 .. 115200 baud
    int DataBits = 0;    // 1..5: 5 .. 9
    int StopBits = 0;    // 1..4: 0 .. 3
    int Parity = 0;      // 1..5: None, Odd, Even, Mark, Space
    int HandShake = 0;   // 1..3: None, XONXOFF, Hardware
    int Dtr = 0;         // 1..3: Unset, ON, OFF
    int Rts = 0;
    bool LocalOnly = false; // adds "-T 127.0.0.1"
};

// The argument text, empty without a model. Blank-separated; split it with
// SplitHamlibArguments, never through a shell.
QString RigctldSerialArgs(const THamlibCtldSettings &settings);
// Whether user arguments choose the listening address themselves (-T,
// -T<addr>, --listen-addr).
bool HamlibArgsHaveListenAddress(const QString &extraArgs);
// The argument text as a list for QProcess (double quotes group words).
QStringList SplitHamlibArguments(const QString &arguments);

// Runs program with the single argument "-l" and puts its standard output
// into list (emptied when it cannot be run). Blocks until the program ends.
void RunModelLister(const QString &program, QStringList &list);
// Items "id manufacturer model " from the fixed-column listing (header on
// the first line); selects the item of currentModel, or nothing.
void ParseModelList(const QString &currentModel, const QStringList &list, QComboBox *combo);

// Smaller port numbers first (the digits at the end of the name; a name
// without them counts as the largest), equal numbers by name ignoring case.
bool CompareSerialPortNames(const QString &a, const QString &b);
void SortSerialPortNames(QStringList &names);
// Appends the computer's serial ports, sorted (device paths such as
// "/dev/ttyUSB0" on Unix, "COM3" on Windows); ListSerialPortsInto empties
// the list first.
void ListSerialPorts(QStringList &list);
void ListSerialPortsInto(QStringList &list);
