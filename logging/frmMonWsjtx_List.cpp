// The decode list of the WSJT-X monitor: how a decode is taken apart, which
// cells its line gets and how they are coloured; and the requests that go
// back to WSJT-X.
#include "logging/frmMonWsjtx.h"
#include "ui_frmMonWsjtx.h"

#include "contest/frmWorkedGrids.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "logging/WsjtxMessages.h"
#include "logging/frmNewQSO.h"

#include <QPainter>
#include <QTableWidget>
#include <QTimer>

#include <exception>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }

// These tests accept only ASCII digits and capital letters, so a word must be upper-cased before
// its characters are checked.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsLetter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool AtoR(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('R'); }

// RR73 has the form of a locator (field RR, square 73) but is an acknowledgement in an exchange,
// so it is ruled out before the grid check.
bool IsLocator(const QString &word) { return word != QLatin1String("RR73") && TfrmWorkedGrids::GridOK(word); }

// The entities of the US states.
bool IsUsEntity(int adif)
{
    for (int us : {6, 9, 103, 110, 166, 202, 285, 291})
        if (adif == us)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- the pieces of a decode

bool TfrmMonWsjtx::IsCallsign(const QString &word)
{
    // The tests run from shape to content: each early return throws out one kind of word that also
    // mixes letters and digits, and the final loop then demands at least one of each. "K1ABC"
    // passes them all, while "RRR" fails at the end for want of a digit.
    const QString w = word.trimmed().toUpper();
    const qsizetype n = w.size();
    if (n < 3)
        return false;
    // A call may start with one digit, as in "9A1AA", but not with two, and a word of three
    // characters may not start with a digit at all.
    if ((n == 3 && IsDigit(w[0])) || (n > 3 && IsDigit(w[0]) && IsDigit(w[1])))
        return false;
    // A locator, or a report such as R+05.
    if (n == 4 && AtoR(w[0]) && (AtoR(w[1]) || w[1] == QLatin1Char('+') || w[1] == QLatin1Char('-')) && IsDigit(w[2])
        && IsDigit(w[3]))
        return false;
    // A slash from the fourth character on marks a suffix. It lifts the rule that a call can't end
    // in a digit, so "K1ABC/7" passes, while "K1" with a report's digits or a bare "-12" does not.
    const bool lateSlash = w.indexOf(QLatin1Char('/'), 4) >= 0 || (n > 3 && n <= 7 && w[3] == QLatin1Char('/'));
    if (IsDigit(w[n - 1]) && !lateSlash)
        return false;
    // With three characters on each side of the slash, exactly one side must be a callsign by
    // itself. "K1A/VP9" passes because "VP9" ends in a digit and fails alone; "K1A/W9X" (two
    // calls) and "ABC/DEF" (none) are turned down. The recursion ends at once, as the halves have
    // no slash in that place.
    if (n == 7 && w.indexOf(QLatin1Char('/')) == 3 && IsCallsign(w.left(3)) == IsCallsign(w.mid(4)))
        return false;
    if (w.contains(QLatin1Char('+')) || w.contains(QLatin1Char('.')) || w.contains(QLatin1Char('?')))
        return false;
    bool letter = false, digit = false;
    for (QChar c : w) {
        letter = letter || IsLetter(c);
        digit = digit || IsDigit(c);
    }
    return letter && digit;
}

QString TfrmMonWsjtx::FilterMessage(const QString &message)
{
    QString text = message;
    text.remove(QLatin1Char('<'));
    text.remove(QLatin1Char('>'));
    // WSJT-X pads its message and may add a remark after the padding.
    const qsizetype run = text.indexOf(S("    "));
    // The text is cut only when the four blanks start at index 11 or later; an earlier run, or
    // none (index -1), leaves it whole. One blank of the padding is kept: "CQ K1ABC FN42" is 13
    // characters long, so 14 are taken. Code that splits the result must therefore expect an empty
    // last word.
    if (run + 1 > 11)
        text = text.left(run + 1);
    return text;
}

QString TfrmMonWsjtx::ModeFromCode(const QString &code, const QString &clientId)
{
    const bool wsjtx = clientId == QLatin1String("WSJT-X");
    if (code == QLatin1String("$"))
        return S("JT4");
    if (code == QLatin1String("#"))
        return S("JT65");
    if (code == QLatin1String("@"))
        return S("JT9");
    if (code == QLatin1String("&"))
        return S("MSK144");
    // The same sign stands for different modes depending on the sending program, so the peer's id
    // must be known here. An empty id counts as not being WSJT-X: ":" then gives FT4 and "+" gives
    // T10.
    if (code == QLatin1String(":"))
        return wsjtx ? S("QRA64") : S("FT4");
    if (code == QLatin1String("+"))
        return wsjtx ? S("FT4") : S("T10");
    if (code == QLatin1String("~") || code == QLatin1String("FT8"))
        return S("FT8");
    if (code == QLatin1String("`"))
        return S("FST4");
    if (code == QLatin1String("*"))
        return S("FT2");
    if (code == QLatin1String("FT4"))
        return S("FT4");
    // An unknown code gives an empty mode, and AddCQCallMessage adds no line while the mode is
    // empty.
    return QString();
}

QString TfrmMonWsjtx::DatagramToHex(const QByteArray &datagram)
{
    return QString::fromLatin1(datagram.toHex().toUpper());
}

QByteArray TfrmMonWsjtx::HexToDatagram(const QString &hex)
{
    // A character that is no hex digit gives -1. This includes characters outside Latin-1, which
    // toLatin1 turns into 0.
    const auto digit = [](QChar c) {
        const char l = c.toLatin1();
        return l >= '0' && l <= '9' ? l - '0' : l >= 'A' && l <= 'F' ? l - 'A' + 10 : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
    };
    QByteArray bytes;
    // The digits are taken in pairs, so "4A" becomes 4 * 16 + 10 = 74. Reading stops at the first
    // bad pair and the bytes before it are returned; a single digit left at the end is ignored.
    // Text from DatagramToHex comes back unchanged.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex.at(i)), low = digit(hex.at(i + 1));
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

// ---------------------------------------------------------------- entry points

void TfrmMonWsjtx::NewBandMode(const QString &band, const QString &mode)
{
    ui->lblBand->setText(band);
    ui->lblMode->setText(mode);
    // The band of the following lines comes from here, because the decode entry points ignore
    // their own band argument. The mode holds only until the next CQ or own-call decode, when
    // StoreDecode replaces it.
    CurrentBand = band;
    CurrentMode = mode;
    ClearSgMonitor();
    ui->edtFollow->clear();
}

void TfrmMonWsjtx::ClearSgMonitor()
{
    // Removing from the bottom up keeps the remaining row numbers valid while the loop runs.
    for (int row = ui->sgMonitor->rowCount() - 1; row >= 0; --row)
        ui->sgMonitor->removeRow(row);
    SizeGridToFont();
    // The colours are kept by row number apart from the grid items, so they must be reset together
    // with the rows or new lines would start with the colours of old ones.
    ResetCellColours();
}

void TfrmMonWsjtx::ClearCountryData()
{
    CallerCountry.clear();
    CallerCont.clear();
    CallerDxcc = 0;
}

void TfrmMonWsjtx::StoreDecode(const QString &time, const QString &modeCode, const QByteArray &datagram,
                               int deltaFreq, int snr)
{
    DecDeltaFreq = deltaFreq;
    DecSnr = snr;
    DecDatagram = datagram;
    DecTime = time;
    DecModeCode = modeCode;
    // The mode must be set before the line is built, because the worked-before questions and the
    // DXCC status use CurrentMode. Without a QSO window the client id is empty.
    CurrentMode = ModeFromCode(modeCode, frmNewQSO ? frmNewQSO->WsjtClientId : QString());
}

void TfrmMonWsjtx::AddCQCallMessage(const QString &time, const QString &modeCode, const QString &, const QString &message,
                                    const QByteArray &datagram, int deltaFreq, int snr)
{
    StoreDecode(time, modeCode, datagram, deltaFreq, snr);
    AddressedToMe = false;
    const QString text = FilterMessage(message);
    Debug(S("CQ decode: ") + text);
    UpdateFreeTextButton();
    RestartCqPeriodTimer();

    ClearCountryData();
    AlertReason.clear();
    LineText.clear();
    LineRaw.clear();
    QString prefix, country, waz, offset, itu, lat, lon;
    MyContinent.clear();
    // If the own continent can't be found, MyContinent stays empty and AddMonitorLine can't judge
    // whether a directed CQ is meant for this station.
    if (dmDXCC)
        dmDXCC->IdCountry(OwnCall(), UtcNow().date(), prefix, MyContinent, country, waz, offset, itu, lat, lon);

    // These placeholders mean "nothing found". NOCALL keeps the decode out of the list below, and
    // "----" makes WriteLocator write empty cells.
    DecCall = S("NOCALL");
    DecLocator = S("----");
    CqExtension.clear();
    QStringList words = text.split(QLatin1Char(' '));
    // FilterMessage may leave one blank at the end, which would count as an extra word and could
    // push the message over the limit of four.
    if (words.size() > 1 && words.last().isEmpty())
        words.removeLast();
    // The fields are found by shape, since the word after CQ may be a call or a direction. "CQ
    // K1ABC FN42" gives the call and the locator. In "CQ DX K1ABC FN42" the second word is no call
    // and shorter than five characters, so it becomes CqExtension, and the call and the locator
    // are found one place later. "CQ K1ABC DX" gives the same extension from the third place.
    if (words.size() >= 2 && words.size() <= 4) {
        if (IsCallsign(words[1]))
            DecCall = words[1];
        else if (words[1].size() < 5)
            CqExtension = words[1];
        if (words.size() >= 3) {
            if (words[2] == QLatin1String("DX"))
                CqExtension = words[2];
            else if (IsLocator(words[2]))
                DecLocator = words[2];
            else if (IsCallsign(words[2]))
                DecCall = words[2];
        }
        if (words.size() >= 4) {
            if (IsLocator(words[3]))
                DecLocator = words[3];
            else if (IsCallsign(words[3]))
                DecCall = words[3];
        }
    }
    if (!CurrentMode.isEmpty() && DecCall != QLatin1String("NOCALL")) {
        // This return comes before LastLineTime is set, so a station that is filtered out neither
        // clears the list nor counts as the first decode of a new period.
        if (ui->chkDx->isChecked() && dmUtils && !dmUtils->IsCqForMyContinent(DecCall, QString()))
            return; // a station of the own continent
        // These two layouts show one decode period at a time: the first line with a new time
        // empties the list, and later lines with the same time are added below it.
        if ((ui->chknoHistory->isChecked() || ui->chkMap->isChecked()) && time != LastLineTime)
            ClearSgMonitor();
        LastLineTime = time;
        AddMonitorLine();
        // The alert check has to follow AddMonitorLine, which fills LineText and LineRaw and may
        // set AlertReason through WriteLocator.
        CheckAlerts();
    }
    ScrollToEnd();
}

void TfrmMonWsjtx::AddMyCallMessage(const QString &time, const QString &modeCode, const QString &, const QString &message,
                                    const QByteArray &datagram, int deltaFreq, int snr)
{
    LineRaw.clear();
    LineText.clear();
    AlertReason.clear();
    AddressedToMe = true;
    StoreDecode(time, modeCode, datagram, deltaFreq, snr);
    const QStringList words = FilterMessage(message).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Debug(S("My call decode: ") + words.join(QLatin1Char(' ')));
    // value() gives an empty string when the word is missing, so a message with fewer than three
    // words needs no length check.
    DecCall = words.value(1);
    DecLocator = words.value(2);
    CqExtension.clear();
    // The first half of a Fox message: own call and RR73, then another station.
    const bool fox = DecCall == QLatin1String("RR73") && DecLocator.isEmpty();
    // A report or an acknowledgement in third place is replaced by "*QSO", which tells
    // WriteLocator and the alert test below that the exchange carries no locator.
    if (!IsLocator(DecLocator))
        DecLocator = S("*QSO");
    if (fox) {
        DecCall = S("LOG");
        DecLocator = S("*QSO");
    }
    // LOG has no digit and would fail the callsign test, so the Fox case has to get past it.
    if (!fox && !IsCallsign(DecCall))
        return;
    if ((ui->chknoHistory->isChecked() || ui->chkMap->isChecked()) && time != LastLineTime)
        ClearSgMonitor();
    LastLineTime = time;
    AddMonitorLine();
    // A caller who sends a locator always reaches the alert check. For "K1ABC W9XYZ -12" the
    // locator is "*QSO", and the check runs only with tbmyAll on.
    if (ui->tbmyAll->isChecked() || DecLocator != QLatin1String("*QSO"))
        CheckAlerts();
}

void TfrmMonWsjtx::AddOtherMessage(const QString &time, const QString &message, const QByteArray &datagram,
                                   int deltaFreq, int snr)
{
    const QString text = FilterMessage(message);
    // The station being called answers someone else.
    if (ui->chkStopTx->isChecked() && !DoubleClickedCall.isEmpty() && text.contains(DoubleClickedCall)) {
        Debug(S("Halt Tx: ") + DoubleClickedCall + S(" answers another station"));
        SendHaltTx();
        DoubleClickedCall.clear();
    }
    UpdateFreeTextButton();
    const QString followCall = ui->edtFollowCall->text().trimmed();
    // An empty follow call would match every message, so following is switched off before the
    // match is tried.
    if (ui->tbFollow->isChecked() && followCall.isEmpty())
        ui->tbFollow->setChecked(false);
    if (ui->tbFollow->isChecked() && text.contains(followCall)) {
        // A followed message goes to the follow line alone; the return keeps it out of the map
        // list as well.
        ShowFollowLine(text, datagram, deltaFreq, snr);
        ScrollToEnd();
        return;
    }
    if (!ui->chkMap->isChecked()) {
        ScrollToEnd();
        return;
    }
    RestartCqPeriodTimer();
    const QString closing = text.endsWith(S("RR73")) || text.endsWith(S(" 73")) ? S("*") : S(")");
    DecTime = time;
    DecDeltaFreq = deltaFreq;
    DecSnr = snr;
    DecDatagram = datagram;
    AddressedToMe = false;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty() && OwnCall().contains(words[0]))
        AddressedToMe = true;
    DecCall = words.value(1);
    DecLocator = words.value(2);
    // As with CQ calls, the continent filter returns before the list is cleared or the period's
    // time is noted.
    if (ui->chkDx->isChecked() && dmUtils && !dmUtils->IsCqForMyContinent(DecCall, QString()))
        return;
    if (!IsLocator(DecLocator))
        DecLocator.clear();
    if (IsCallsign(DecCall)) {
        AlertReason.clear();
        LineText.clear();
        LineRaw.clear();
        if (time != LastLineTime) {
            ui->sgMonitor->setColumnHidden(1, !ui->chkdB->isChecked());
            ClearSgMonitor();
            LastLineTime = time;
        }
        const int row = ui->sgMonitor->rowCount();
        ui->sgMonitor->insertRow(row);
        LineRow = row;
        WriteCell(time, 0, 0, row);
        WriteCell(QString::number(snr), 0, 1, row);
        // The datagram is put in directly and not through WriteCell, which would add its hex
        // digits to LineText and LineRaw. HexToDatagram turns the cell back into the bytes that
        // SendReply takes.
        ui->sgMonitor->setItem(row, 8, new QTableWidgetItem(DatagramToHex(datagram)));
        WriteCell(S("("), 0, 2, row);
        WriteCall(DecCall, false);
        if (!DecLocator.isEmpty()) {
            // No alert time: a locator of another station's line never alerts.
            WriteLocator(DecLocator, QString(), QString(), false);
            AddXplanetMarker(DecCall, DecLocator);
        }
        WriteCell(closing, 0, 6, row);
        if (ui->chkUState->isChecked() && dmDXCC) {
            QString prefix, country;
            if (IsUsEntity(dmDXCC->IdCountryShort(DecCall, UtcNow().date(), prefix, country))) {
                QString state;
                quint32 colour = 0;
                LookupUsState(DecCall, state, colour);
                // Colour 0 means that no state was found, so the cell is left unwritten.
                if (colour != 0)
                    WriteCell(state, colour, 7, row);
            }
        }
        CheckAlerts();
        // The grid never holds more rows than the colour table.
        DropOldestRow();
    }
    ScrollToEnd();
}

// ---------------------------------------------------------------- one line

void TfrmMonWsjtx::AddMonitorLine()
{
    ClearCountryData();
    const bool printBack = ui->chkCbCQ->isChecked();
    const bool noText = ui->chknoTxt->isChecked();
    // Without a row the WriteCell calls below still run: they collect LineText and LineRaw but
    // touch no cell. This is how print-back and no-text lines keep their text.
    LineRow = -1;
    if (!printBack && !noText) {
        const int row = ui->sgMonitor->rowCount();
        ui->sgMonitor->insertRow(row);
        LineRow = row;
        // Without history the first two columns show the audio offset and the signal report in
        // place of time and mode code. Padding on the left lines the numbers up, so 850 becomes "
        // 850".
        if (ui->chknoHistory->isChecked()) {
            WriteCell(QString::number(DecDeltaFreq).rightJustified(4, QLatin1Char(' ')), 0, 0, row);
            WriteCell(QString::number(DecSnr).rightJustified(3, QLatin1Char(' ')), 0, 1, row);
        } else {
            WriteCell(DecTime, 0, 0, row);
            WriteCell(DecModeCode, 0, 1, row);
        }
        ui->sgMonitor->setItem(row, 8, new QTableWidgetItem(DatagramToHex(DecDatagram)));
    }
    if (AddressedToMe) {
        DoubleClickedCall.clear(); // the watched station answered me
        WriteCall(DecCall, printBack);
        // The sign takes the colour of the call, so WriteCall must have set CallColour first.
        if (!printBack)
            WriteCell(S("="), CallColour, 2, LineRow);
    } else
        WriteCall(DecCall, printBack);

    QString marks;
    if (ConfigIni && ConfigIni->ReadBool(S("wsjt"), S("chkLoTWeQSL"), false) && dmData) {
        // The marks have fixed places: L first, E second and a blank as a gap. A station with only
        // LoTW gives "L" and two blanks, so the continents still line up. With the option off
        // there are no marks and no gap.
        marks = S("   ");
        if (dmData->UsesLoTW(DecCall))
            marks[0] = QLatin1Char('L');
        if (dmData->UseseQSL(DecCall))
            marks[1] = QLatin1Char('E');
    }
    WriteLocator(DecLocator, LastAlertTime, DecTime, printBack);
    // The placeholders "----" and "*QSO" are no locators and must not become map markers.
    if (IsLocator(DecLocator))
        AddXplanetMarker(DecCall, DecLocator);

    if (dmDXCC) {
        QString prefix, waz, offset, itu, lat, lon;
        CallerDxcc = dmDXCC->IdCountry(DecCall, UtcNow().date(), prefix, CallerCont, CallerCountry, waz, offset, itu,
                                       lat, lon);
    }
    const qsizetype comma = CallerCountry.indexOf(QLatin1Char(','));
    if (comma >= 0)
        CallerCountry = CallerCountry.left(comma);
    quint32 stateColour = 0;
    if (CallerCountry.toUpper().startsWith(S("USA"))) {
        CallerCountry = S("USA");
        if (ui->chkUState->isChecked()) {
            QString state;
            LookupUsState(DecCall, state, stateColour);
            // The state starts at index 4, right after "USA ", and the map layout's mid(4, 2)
            // below relies on that.
            CallerCountry = S("USA ") + state;
        }
    }
    const bool map = ui->chkMap->isChecked();
    if (map && !printBack && stateColour != 0)
        WriteCell(CallerCountry.mid(4, 2), stateColour, 6, LineRow);
    // The name is padded or cut to exactly 15 characters.
    const QString country15 = CallerCountry.leftJustified(15, QLatin1Char(' '), true);
    // With both continents known, a directed CQ is marked only if it is not meant for the own one.
    // If either is unknown that can't be decided: the map layout and print-back then mark every
    // directed CQ, and the plain list shows the country instead.
    if (!CqExtension.isEmpty() && !MyContinent.isEmpty() && !CallerCont.isEmpty()) {
        if (dmUtils && !dmUtils->IsCqForMyContinent(DecCall, CqExtension))
            WriteDirectedCq();
    } else if (!CqExtension.isEmpty()) {
        if (map || printBack)
            WriteDirectedCq();
        else
            WriteCell(S(" ") + country15 + S(" "), 0, 6, LineRow);
    } else if (!map && !printBack)
        WriteCell(country15 + S(" "), stateColour, 6, LineRow);

    if (!map && dmDXCC && dmUtils) {
        // The frequency text is kept until the band or the mode changes. An empty answer is not
        // kept, so the next line asks again.
        if (FreqBand != CurrentBand || FreqMode != CurrentMode || FreqText.isEmpty()) {
            FreqBand = CurrentBand;
            FreqMode = CurrentMode;
            FreqText = dmUtils->FreqFromBand(CurrentBand, CurrentMode);
        }
        QString status;
        int flag = 0;
        try {
            dmDXCC->DXCCInfo(CallerDxcc, FreqText, CurrentMode, status, flag);
        } catch (const std::exception &e) {
            Debug(S("DXCC status failed: ") + QString::fromUtf8(e.what()));
            // An empty status takes the last branch below, so a failed lookup still leaves the
            // line complete with an empty black cell.
            status.clear();
        }
        // The "!" has to go before the first letter is read, because that letter picks the colour.
        status.remove(QLatin1Char('!'));
        const QString head = marks + CallerCont + S(":") + status;
        const QChar first = status.isEmpty() ? QChar() : status.at(0);
        if (first == QLatin1Char('C'))
            WriteCell(head, wkdany, 7, LineRow);
        else if (first == QLatin1Char('N'))
            WriteCell(head, wkdnever, 7, LineRow);
        else if (first == QLatin1Char('Q'))
            WriteCell(head, 0x808000, 7, LineRow);
        else if (first == QLatin1Char('U'))
            WriteCell(head, wkdhere, 7, LineRow);
        else
            WriteCell(status, 0, 7, LineRow);
    }
    if (LineRow >= 0)
        DropOldestRow();
}

void TfrmMonWsjtx::WriteDirectedCq()
{
    // The mark goes where the layout has room. For the extension DX, print-back and no-text
    // highlight "CQ DX" in WSJT-X. The map layout writes ">DX" in column 7, which is free there
    // because the DXCC status is skipped. The plain list puts up to nine characters of the
    // country, padded to 15, before " CQ:DX" in column 6.
    if (ui->chkCbCQ->isChecked() || ui->chknoTxt->isChecked())
        SendHighlight(S("CQ ") + CqExtension, extCqCall, false);
    else if (ui->chkMap->isChecked())
        WriteCell(S(">") + CqExtension, extCqCall, 7, LineRow);
    else
        WriteCell(CallerCountry.left(9).leftJustified(15, QLatin1Char(' ')) + S(" CQ:") + CqExtension, extCqCall, 6,
                  LineRow);
}

int TfrmMonWsjtx::Graded(char kind, const QString &key)
{
    // Grades hold for one band, mode and decode time. Repeated calls and locators within a period
    // cost one query, and the next period asks afresh and so sees contacts logged in between.
    if (GradeBand != CurrentBand || GradeMode != CurrentMode || GradePeriod != DecTime) {
        GradeCache.clear();
        GradeBand = CurrentBand;
        GradeMode = CurrentMode;
        GradePeriod = DecTime;
    }
    // The kind is put in front of the key so that equal texts of different kinds have separate
    // entries: field JN is stored as "FJN" and square JN58 as "GJN58".
    const QString name = QLatin1Char(kind) + key;
    const auto found = GradeCache.constFind(name);
    if (found != GradeCache.constEnd())
        return found.value();
    int grade = -1;
    try {
        switch (kind) {
        case 'C':
            grade = TfrmWorkedGrids::WkdCall(key, CurrentBand, CurrentMode);
            break;
        case 'G':
            grade = TfrmWorkedGrids::WkdGrid(key, CurrentBand, CurrentMode);
            break;
        case 'F':
            grade = TfrmWorkedGrids::WkdMainGrid(key, CurrentBand, CurrentMode);
            break;
        default:
            grade = TfrmWorkedGrids::WkdState(key, CurrentBand, CurrentMode);
            break;
        }
    } catch (const std::exception &e) {
        // A failed question gives a black cell; the next period asks again.
        Debug(S("Worked-before question failed: ") + QString::fromUtf8(e.what()));
        return -1;
    }
    // Only answered questions get here; the failure path returned earlier, so its -1 is never
    // stored.
    GradeCache.insert(name, grade);
    return grade;
}

quint32 TfrmMonWsjtx::GradeColour(int grade) const
{
    switch (grade) {
    case 0:
        return wkdnever;
    case 1:
        return wkdhere;
    case 2:
        return wkdband;
    case 3:
        return wkdany;
    default:
        return 0;
    }
}

void TfrmMonWsjtx::WriteCall(const QString &call, bool printBack)
{
    const QString trimmed = call.trimmed();
    QString text = trimmed;
    const int grade = Graded('C', trimmed);
    const quint32 colour = GradeColour(grade);
    // Lower case marks a call of grade 1 in the grid only. The highlight gets the call as it was
    // passed in.
    if (grade == 1)
        text = text.toLower();
    CallColour = colour;
    if (printBack || ui->chknoTxt->isChecked())
        SendHighlight(call, colour, false);
    else
        WriteCell(text, colour, 3, LineRow);
}

void TfrmMonWsjtx::WriteLocator(const QString &locator, const QString &lastAlertTime, const QString &lineTime,
                                bool printBack)
{
    const bool highlight = printBack || ui->chknoTxt->isChecked();
    // A placeholder has nothing to look up: its two cells are emptied, and no highlight is sent.
    if (locator == QLatin1String("----") || locator == QLatin1String("*QSO")) {
        if (!highlight) {
            WriteCell(QString(), 0, 4, LineRow);
            WriteCell(QString(), locator == QLatin1String("*QSO") ? wkdnever : 0, 5, LineRow);
        }
        return;
    }
    QString field = locator.left(2).toUpper();
    const QString square = locator.mid(2, 2);
    quint32 colour = 0;
    bool fieldOnly = false;
    // The grade is asked for the first four characters, so JN58TD counts as JN58. Grades 4 to 6
    // use the colours of 1 to 3 but apply them to the field alone; in the grid the square is then
    // painted as never worked.
    const int grade = Graded('G', locator.left(4));
    switch (grade) {
    case 0:
        colour = wkdnever;
        // Only grade 0 raises the locator alert, and not when the last alert already came in this
        // line's period.
        if (ui->tbLocAlert->isChecked() && lastAlertTime != lineTime)
            AlertReason = S("loc");
        break;
    case 1:
    case 4:
        colour = wkdhere;
        break;
    case 2:
    case 5:
        colour = wkdband;
        break;
    case 3:
    case 6:
        colour = wkdany;
        break;
    default:
        field = field.toLower();
        break;
    }
    fieldOnly = grade >= 4 && grade <= 6;
    if (grade == 1)
        field = field.toLower();
    // A highlight carries one colour for the whole locator, so it returns before the separate
    // question about the field.
    if (highlight) {
        SendHighlight(fieldOnly ? (field + square).toUpper() : field + square, colour, fieldOnly);
        return;
    }
    // In the grid, field and square are graded apart. If JN58 has grade 2 and JN grade 1, the line
    // shows "jn" in wkdhere and "58" in wkdband.
    const int fieldGrade = Graded('F', locator.left(2));
    const quint32 fieldColour = GradeColour(fieldGrade);
    // Worked on band and mode, or a failed question: lower case.
    if (fieldGrade == 1 || fieldGrade < 0 || fieldGrade > 3)
        field = field.toLower();
    WriteCell(field, fieldColour, 4, LineRow);
    WriteCell(square, fieldOnly ? wkdnever : colour, 5, LineRow);
}

void TfrmMonWsjtx::WriteCell(const QString &text, quint32 colour, int col, int row)
{
    // The text is collected before the row is checked, so lines without a row build it too.
    // LineText takes only the characters from blank to "z"; LineRaw takes the text as it is, with
    // a blank after each cell.
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() <= 122)
            LineText += c;
    LineRaw += text + QLatin1Char(' ');
    if (ui->chknoTxt->isChecked() || row < 0 || row >= ui->sgMonitor->rowCount())
        return;
    auto *item = ui->sgMonitor->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        ui->sgMonitor->setItem(row, col, item);
    }
    item->setText(text);
    // Column 8 and rows past the table have no colour entry, so this test guards the array bounds.
    if (col < 8 && row < cColourRows) {
        CellColours[col][row].Text = colour;
        // Bold follows from the colour value, and only for the call, the field and the square.
        // Another status colour set to the same value as wkdnever would turn bold as well.
        CellColours[col][row].Bold = colour == wkdnever && col >= 3 && col <= 5;
    }
}

// ---------------------------------------------------------------- grid upkeep

void TfrmMonWsjtx::DropOldestRow()
{
    // The check runs after a row was added, so reaching 48 rows drops one and leaves 47.
    if (ui->sgMonitor->rowCount() < 48)
        return;
    ui->sgMonitor->removeRow(0);
    for (auto &column : CellColours)
        for (int row = 1; row <= 49; ++row)
            column[row - 1] = column[row];
}

void TfrmMonWsjtx::ScrollToEnd() { ui->sgMonitor->scrollToBottom(); }

void TfrmMonWsjtx::ResetCellColours()
{
    for (auto &column : CellColours)
        for (int row = 0; row <= 49; ++row)
            column[row] = TCellColour{};
}

void TfrmMonWsjtx::SizeGridToFont()
{
    // pointSize() is -1 for a font set in pixels, so the size is held at 1 or more.
    const int size = qMax(1, ui->sgMonitor->font().pointSize());
    ui->sgMonitor->verticalHeader()->setMinimumSectionSize(1);
    // Rows are one and a half times the font size, so 10 points give a height of 15.
    ui->sgMonitor->verticalHeader()->setDefaultSectionSize(size + size / 2);
    const bool noHistory = ui->chknoHistory->isChecked();
    // Widths are multiples of the font size. At size 10 the first column is 40 wide without
    // history and 60 with it, and column 6 shrinks from 150 to 20 in the map layout, where it
    // holds only a sign or a state.
    const int widths[7] = {noHistory ? 4 : 6, noHistory ? 3 : 1, 1, 10, 2, 2, ui->chkMap->isChecked() ? 2 : 15};
    for (int col = 0; col < 7; ++col)
        ui->sgMonitor->setColumnWidth(col, size * widths[col]);
    // Column 7 is only ever widened here; a width above the minimum is kept.
    ui->sgMonitor->setColumnWidth(7, qMax(ui->sgMonitor->columnWidth(7), size * 20));
}

void TfrmMonWsjtx::sgMonitorDrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    if (col < 0 || col >= 8 || row < 0 || row >= cColourRows)
        return;
    const TCellColour &entry = CellColours[col][row];
    // The colours are stored as $00BBGGRR, with red in the lowest byte: 0x0A07E1 gives red 225,
    // green 7 and blue 10.
    const auto qcolor = [](quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    // The background is filled first because it would cover the text. A cell without an item stays
    // blank in its background colour.
    painter.fillRect(rect, qcolor(entry.Back));
    QFont font = ui->sgMonitor->font();
    font.setBold(entry.Bold);
    painter.setFont(font);
    painter.setPen(qcolor(entry.Text));
    const auto *item = ui->sgMonitor->item(row, col);
    if (item)
        painter.drawText(rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
}

// ---------------------------------------------------------------- requests

void TfrmMonWsjtx::SendReply(const QByteArray &datagram)
{
    // Without a QSO window there is no socket and the request is dropped silently, as in the other
    // senders below. A reply is built from the decode's own datagram, while free text, highlight
    // and halt start from the window's WsjtTemplate.
    if (frmNewQSO)
        frmNewQSO->SendToWsjtx(WsjtReplyMessage(datagram));
}

void TfrmMonWsjtx::SendFreeText(const QString &text)
{
    if (frmNewQSO)
        frmNewQSO->SendToWsjtx(WsjtFreeTextMessage(frmNewQSO->WsjtTemplate, text));
}

void TfrmMonWsjtx::SendHighlight(const QString &text, quint32 colour, bool fieldOnly)
{
    if (frmNewQSO)
        frmNewQSO->SendToWsjtx(WsjtHighlightMessage(frmNewQSO->WsjtTemplate, text, colour, fieldOnly));
}

void TfrmMonWsjtx::SendConfigure(const QString &mode, const QString &subMode, const QString &dxCall,
                                 const QString &dxGrid, int frequencyTolerance, int trPeriod, int rxDF, bool fastMode,
                                 bool generateMessages)
{
    if (frmNewQSO)
        frmNewQSO->WsjtSendConfigure(mode, subMode, dxCall, dxGrid, quint32(frequencyTolerance), quint32(trPeriod),
                                     quint32(rxDF), fastMode, generateMessages);
}

void TfrmMonWsjtx::SendHaltTx()
{
    if (frmNewQSO)
        frmNewQSO->SendToWsjtx(WsjtHaltTxMessage(frmNewQSO->WsjtTemplate));
}
