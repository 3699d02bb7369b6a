/*
 * Speaks the WinKeyer's binary protocol over a serial port, and turns texts and hexadecimal lists
 * into its bytes. Open must get an echo back before Active is set, and SendText refuses to work
 * until then. Speed steps become buffered commands inside the text, so the keyer changes speed at
 * the right letter without further help from the program. The USB variant overrides two hooks:
 * whether the keyer's own pot rules the speed, and how errors are shown.
 */
#include "station/CWWinKeyer.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/serial/SerialPort.h"
#include "platform/ui/MessageDlg.h"
#include "station/frmTRXControl.h"

#include <QThread>

namespace {

constexpr uint8_t cEchoByte = 0x14;

// Blocks the calling thread: no events are processed, so no other call can come in during Open or
// SetSpeed.
void Pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

QString TwoHex(uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QByteArray Bytes(std::initializer_list<uint8_t> values)
{
    QByteArray data;
    for (uint8_t v : values)
        data.append(static_cast<char>(v));
    return data;
}

// The items of a delimited list as a string list splits it: commas or blanks
// between items, double quotes around an item that holds either.
QStringList SplitDelimited(const QString &text)
{
    QStringList items;
    const qsizetype len = text.size();
    qsizetype j = 0;
    auto blank = [&](qsizetype k) { return text.at(k).unicode() <= ' '; };
    while (j < len && blank(j))
        ++j;
    while (j < len) {
        QString item;
        // 1B,,"2 3" splits into 1B, an empty item and 2 3. Within quotes a doubled quote stands
        // for one quote character, and a missing closing quote takes the rest of the text.
        if (text.at(j) == QLatin1Char('"')) {
            ++j;
            while (j < len) {
                if (text.at(j) == QLatin1Char('"')) {
                    if (j + 1 < len && text.at(j + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                item += text.at(j++);
            }
        } else {
            const qsizetype start = j;
            while (j < len && !blank(j) && text.at(j) != QLatin1Char(','))
                ++j;
            item = text.mid(start, j - start);
        }
        items << item;
        while (j < len && blank(j))
            ++j;
        if (j < len && text.at(j) == QLatin1Char(',')) {
            ++j;
            while (j < len && blank(j))
                ++j;
            // A comma at the very end announces one more, empty item; ParseHexValue then refuses
            // the list.
            if (j >= len)
                items << QString();
        }
    }
    return items;
}

// An empty result means the character has no merged pair and is sent as it is.
QString ProsignLetters(QChar c)
{
    switch (c.unicode()) {
    case '(': return QStringLiteral("KN");
    case ')': return QStringLiteral("KK");
    case '.': return QStringLiteral("ZM");
    case '/': return QStringLiteral("DN");
    case ':': return QStringLiteral("KN");
    case ';': return QStringLiteral("AA");
    case '<': return QStringLiteral("AR");
    case '=': return QStringLiteral("BT");
    case '>': return QStringLiteral("SK");
    case '?': return QStringLiteral("UD");
    case '@': return QStringLiteral("AC");
    default: return QString();
    }
}

} // namespace

QByteArray WinKeyerTranslateText(const QString &text, uint16_t speed, uint16_t minSpeed, uint16_t maxSpeed)
{
    // Without a step the prosign characters stay untouched as well.
    if (!text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('-')))
        return text.toLatin1();
    QByteArray result;
    int s = speed;
    for (const QChar c : text) {
        // "A+B" at 20 WPM becomes 41 1C 19 42 1F: the letter, a buffered change to 25 (hex 19),
        // the next letter, and the end of the buffered speed.
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            s = StepSpeed(s, c, minSpeed, maxSpeed);
            result.append(char(0x1C));
            result.append(static_cast<char>(static_cast<uint8_t>(s)));
            continue;
        }
        const QString letters = ProsignLetters(c);
        if (!letters.isEmpty()) {
            // 1B makes the keyer run the two letters that follow together as one sign.
            result.append(char(0x1B));
            result.append(letters.toLatin1());
        } else {
            result.append(QString(c).toLatin1());
        }
    }
    result.append(char(0x1F));
    return result;
}

bool ParseHexValue(const QString &text, QByteArray &bytes, QString &errorText)
{
    bytes.clear();
    errorText.clear();
    for (const QString &item : SplitDelimited(text)) {
        QString value = item;
        const qsizetype x = item.indexOf(QLatin1Char('X'));
        // The two characters after the X are taken, so "0X1B" and "X1B" both give "1B".
        if (x >= 0)
            value = item.mid(x + 1, 2);
        if (value.startsWith(QLatin1Char('$')))
            value.remove(0, 1);
        // Checked digit by digit, because toULongLong would also take signs, blanks and a 0x
        // prefix. An empty item fails here too.
        bool ok = !value.isEmpty();
        for (const QChar c : value)
            ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        QStringLiteral("abcdefABCDEF").contains(c));
        const qulonglong number = ok ? value.toULongLong(&ok, 16) : 0;
        if (!ok || number > 0xFFFFFFFFull) {
            errorText = QStringLiteral(" Hex error: ") + item + QStringLiteral(" InvalidNumber\r\n\"") + value +
                        QStringLiteral("\" is not a hexadecimal number");
            bytes.clear();
            return false;
        }
        // 1FF is a valid number, 511, but does not fit a byte, so it gets its own message.
        if (number > 255) {
            errorText = QStringLiteral(" Hex error: ") + item + QStringLiteral(" Value too big");
            bytes.clear();
            return false;
        }
        bytes.append(static_cast<char>(static_cast<uint8_t>(number)));
    }
    return true;
}

TCWWinKeyer::TCWWinKeyer()
    : Serial(std::make_unique<TSerialPort>())
{
}

TCWWinKeyer::~TCWWinKeyer()
{
    if (Active)
        Close();
}

uint8_t TCWWinKeyer::ReadAllBytes(bool &any)
{
    uint8_t last = 0;
    // Tells a received 0 from no byte at all; the return value is 0 in both cases.
    any = false;
    while (Serial->CanRead(10)) {
        last = Serial->RecvByte();
        any = true;
    }
    return last;
}

void TCWWinKeyer::Open()
{
    if (Active) {
        Close();
        // Gives the keyer time to leave host mode before the port is opened again.
        Pause(200);
    }
    if (!OpenSerial(*Serial, 1200, true))
        return;
    // Null commands complete any command the keyer may still be waiting to finish, so that the
    // next byte is read as a new one.
    Serial->SendString(Bytes({0x13, 0x13, 0x13}));
    Pause(300);
    Diag(QStringLiteral("After sending null command"));
    Serial->SendString(Bytes({0x00, 0x04, cEchoByte}));
    Pause(300);
    bool any = false;
    const uint8_t echo = ReadAllBytes(any);
    Diag(QStringLiteral("After sending echo command: ") + QString::number(echo));
    // Only the last byte received is compared; a silent port and a different device both end here,
    // with Active still false.
    if (!any || echo != cEchoByte) {
        LastError = 1000;
        LastErrorDesc = QStringLiteral("WinKeyer USB inicialization failed");
        Diag(LastErrorDesc);
        return;
    }
    // Opens host mode. The keyer answers with its firmware version, which is only logged.
    Serial->SendString(Bytes({0x00, 0x02}));
    Pause(50);
    const uint8_t firmware = ReadAllBytes(any);
    Diag(QStringLiteral("Firmware version: ") + QString::number(firmware));
    Active = true;
    SetSpeed(Speed);
}

void TCWWinKeyer::Close()
{
    // Host mode must be closed while the port is still open.
    Serial->SendString(Bytes({0x00, 0x03}));
    Diag(QStringLiteral("WinKeyer closed"));
    Serial->Close();
    Active = false;
}

void TCWWinKeyer::SetSpeed(uint16_t wpm)
{
    Diag(QStringLiteral("Speed: ") + QString::number(wpm));
    // With the pot in charge the request is dropped altogether: Speed keeps its value and nothing
    // is sent.
    if (UsePotSpeed())
        return;
    Speed = wpm;
    Serial->Flush();
    Serial->SendString(Bytes({0x02, static_cast<uint8_t>(wpm & 0xFF)}));
    Pause(50);
}

void TCWWinKeyer::SendText(const QString &text)
{
    if (!Active) {
        Diag(QStringLiteral("Winkeyer is not active. Can not send: ") + text);
        return;
    }
    const QString upper = AsciiUpper(text);
    Diag(QStringLiteral("Sending text: ") + upper);
    // Upper-cased before translation, and stepped from the stored Speed, which the steps do not
    // alter.
    Serial->SendString(WinKeyerTranslateText(upper, Speed, MinSpeed, MaxSpeed));
}

void TCWWinKeyer::SendHex(const QString &hexText)
{
    QByteArray bytes;
    QString error;
    // Parsing finishes before the first byte is sent, so a bad list sends nothing.
    if (!ParseHexValue(hexText, bytes, error)) {
        ShowErrorMessage(error);
        return;
    }
    for (const char c : bytes) {
        const auto value = static_cast<uint8_t>(c);
        Diag(QStringLiteral("Sending value: ") + TwoHex(value) + QLatin1Char('=') + QString::number(value));
        Serial->SendByte(value);
    }
}

void TCWWinKeyer::StopSending()
{
    Serial->SendByte(0x0A);
}

void TCWWinKeyer::Backspace()
{
    Serial->SendByte(0x08);
}

void TCWWinKeyer::SetPotRange(uint16_t minWpm, uint16_t rangeWpm)
{
    // Setup speed pot: minimum, range, and the unused third byte.
    Serial->SendString(Bytes({0x05, static_cast<uint8_t>(minWpm), static_cast<uint8_t>(rangeWpm), 0x00}));
}

void TCWWinKeyer::TuneOn()
{
    Serial->SendString(Bytes({0x0B, 0x01}));
}

void TCWWinKeyer::TuneOff()
{
    Serial->SendString(Bytes({0x0B, 0x00}));
}

bool TCWWinKeyer::UsePotSpeed()
{
    return false;
}

void TCWWinKeyer::ShowErrorMessage(const QString &text)
{
    Diag(text);
}

bool TCWWinKeyerUSB::UsePotSpeed()
{
    if (!ConfigIni)
        return false;
    // Without a rig window rig 1 is assumed, which reads the setting from section CW1.
    const int rig = frmTRXControl ? frmTRXControl->RigInUse() : 1;
    return ConfigIni->ReadBool(QStringLiteral("CW") + QString::number(rig),
                               TdmUtils::PlatformKey(QStringLiteral("PotSpeed")), false);
}

void TCWWinKeyerUSB::ShowErrorMessage(const QString &text)
{
    ShowMessage(text);
}
