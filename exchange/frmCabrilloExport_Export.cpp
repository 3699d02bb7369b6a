// The Cabrillo export itself: checks, the pass over the log window's list,
// the file and the statistics.
#include "exchange/frmCabrilloExport.h"

#include "ui_frmCabrilloExport.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "exchange/ContestExportCommon.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFile>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Slots 0 to 5 of EachContinent are the continents and the last one holds the locator squares.
// Loops over continents stop before this index, so the squares do not mix with the QSO counts.
const int cLocatorSlot = 6;
// The index of "loc" in the exchange lists.
const int cLocExchange = 7;

// Pads but does not cut: a longer text keeps its full length and pushes the following columns to
// the right.
QString Pad(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

// Rounded to the nearest kHz, half a kHz up.
QString KiloHertz(double mhz)
{
    // Goes through whole tenths of a kHz because a decimal such as 14.0255 may lie just below its
    // value as a double. It becomes 140255 tenths, and (140255 + 5) / 10 gives 14026; 7.0304 gives
    // 70304 and then 7030.
    const qint64 tenthHz = std::llround(mhz * 10000.0);
    return QString::number((tenthHz + 5) / 10);
}

QString Column(const TSQLQuery *list, const char *name)
{
    return OneLineField(list->FieldByName(QLatin1String(name))->AsString());
}

} // namespace

// Copies the controls once into plain values, so the lines of one export share the same layout and
// the pass does not depend on the widgets.
TfrmCabrilloExport::TLayout TfrmCabrilloExport::Layout() const
{
    // The width is checked again because a text set by code, for instance from a template, causes
    // no FocusOut and so has not passed the check. The result is between 1 and 99 for the two
    // digits the fields hold.
    auto width = [](const QLineEdit *edit) { return CheckWidth(edit->text()).toInt(); };
    TLayout l;
    l.CallWidth = width(ui->edtCabCallWdt);
    l.SentRst = ui->chkCabInfoSrst->isChecked();
    l.SentRstWidth = width(ui->edtCabInfoSrstWdt);
    l.SentEx[0] = ui->cmbCabInfoSEx1->currentIndex();
    l.SentExWidth[0] = width(ui->edtCabInfoSEx1Wdt);
    l.SentEx[1] = ui->cmbCabInfoSEx2->currentIndex();
    l.SentExWidth[1] = width(ui->edtCabInfoSEx2Wdt);
    l.RcvdRst = ui->chkCabInfoRrst->isChecked();
    l.RcvdRstWidth = width(ui->edtCabInfoRrstWdt);
    l.RcvdEx[0] = ui->cmbCabInfoREx1->currentIndex();
    l.RcvdExWidth[0] = width(ui->edtCabInfoREx1Wdt);
    l.RcvdEx[1] = ui->cmbCabInfoREx2->currentIndex();
    l.RcvdExWidth[1] = width(ui->edtCabInfoREx2Wdt);
    // The text is taken and not the index, since it goes into the QSO line as it stands.
    l.TxCount = ui->cmbCabTailTxCount->currentText();
    return l;
}

// Collects the station's data for the header, the sent call and the check of required fields.
// ConfigIni has to exist; ShowExportNeeds tests that before it calls. The date decides which
// country the station's call belongs to.
TfrmCabrilloExport::TStation TfrmCabrilloExport::ReadStation(const QDate &date) const
{
    auto read = [](const char *key) {
        return OneLineField(ConfigIni->ReadString(QStringLiteral("Station"), QLatin1String(key), QString()));
    };
    TStation s;
    s.Call = read("Call");
    s.Locator = read("LOC");
    // Completes a four-character locator to six, so "JO70" becomes "JO70ll" and appears in the
    // header as "JO70LL". Other lengths are left alone.
    if (s.Locator.size() == 4)
        s.Locator += QStringLiteral("ll");
    s.Name = read("Name");
    s.Address = read("MailingAddress");
    const QString zipCity = read("ZipCity").trimmed();
    // The first blank separates code and town: "12345 Some Town" gives "12345" and "Some Town".
    // Without a blank the whole text is the code and the town stays empty.
    const qsizetype blank = zipCity.indexOf(QLatin1Char(' '));
    s.PostalCode = blank < 0 ? zipCity : zipCity.left(blank).trimmed();
    s.City = blank < 0 ? QString() : zipCity.mid(blank + 1).trimmed();
    s.Email = read("Email");
    s.Club = read("Club");
    s.Country = dmDXCC ? dmDXCC->CountryFromCall(s.Call, date) : QString();
    return s;
}

QStringList TfrmCabrilloExport::MissingContestInfo(const TStation &station)
{
    // Just these three stop an export; an empty name, club or town gives a header line without a
    // value. A test for empty text is enough for "-" to pass, as the message to the user promises.
    QStringList missing;
    if (station.Address.isEmpty())
        missing << QStringLiteral("Mailing Address");
    if (station.PostalCode.isEmpty())
        missing << QStringLiteral("ZIP");
    if (station.Email.isEmpty())
        missing << QStringLiteral("E-Mail");
    return missing;
}

void TfrmCabrilloExport::ShowExportNeeds()
{
    const bool filter = dmData && dmData->IsFilter;
    // Without the settings or the date source nothing can be read, so all three are reported as
    // missing.
    const QStringList missing =
        ConfigIni && dmUtils ? MissingContestInfo(ReadStation(dmUtils->GetUtcDateTime().date()))
                             : QStringList{QStringLiteral("Mailing Address"), QStringLiteral("ZIP"),
                                           QStringLiteral("E-Mail")};
    const QString text =
        QStringLiteral("Needed for the export:\n- an active filter in the log window: ")
        + (filter ? QStringLiteral("set") : QStringLiteral("missing"))
        + QStringLiteral("\n- Contest info in Preferences/Station (Mailing Address, ZIP, E-Mail): ")
        + (missing.isEmpty() ? QStringLiteral("filled") : QStringLiteral("missing ") + missing.join(QStringLiteral(", ")));
    // One unmet need is enough to show the text as a warning.
    ShowResultLine(ui->lblCabNeeds, text, !filter || !missing.isEmpty());
}

// Runs the whole export: checks first, then the pass over the list, then the file, then the
// result. The checks stand before the progress bar and the busy mark, so a refused export leaves
// the target file and the list untouched.
void TfrmCabrilloExport::btnCabExportClick()
{
    // A second click during a running export must not start another pass, as both would move the
    // same list cursor and fill the same continent table.
    if (Busy())
        return;
    ui->lblCabError->setVisible(false);
    ui->btnResultFile->setVisible(false);
    // Stores the choices even if a check below refuses the export, and hides the statistics of the
    // run before.
    SaveSettings();
    ShowExportNeeds();
    const QDate date = dmUtils->GetUtcDateTime().date();
    const TStation station = ReadStation(date);
    if (!MissingContestInfo(station).isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."),
                   QStringLiteral("You should fill Preferences/Station/Contest info.\r\n"
                                  "MailAddr,Zip and eMail should have content!\r\n(at least \"-\")"),
                   mtError, mbOK, this);
        return;
    }
    if (!dmData->IsFilter) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You must first use filter for qsos to export!"),
                   mtError, mbOK, this);
        return;
    }
    const QString fileName = ui->edtCabFileName->text();
    // The last point at which the user can back out; nothing has been written until here.
    if (!ConfirmExportTarget(fileName, this))
        return;
    ui->pbCabExport->setValue(0);
    ui->lblCabDone->setVisible(false);
    ui->pbCabExport->setVisible(true);

    // Lives until the end of the handler, so the mark is released on each way out, the error paths
    // included.
    const TBusy busy(*this);

    const TLayout layout = Layout();
    TPass pass;
    // ExportPass fills pass by reference, so what it had gathered before an exception is still
    // there for the code below.
    try {
        ExportPass(pass, station, layout, date);
    } catch (const std::exception &e) {
        ShowExportError(QString::fromUtf8(e.what()), this);
    }
    ui->lblCabDone->setVisible(true);
    ui->btnResultFile->setVisible(true);

    try {
        QStringList lines = HeaderLines(pass, station);
        // The end mark has to be the last line of the log, after all the QSOs; HeaderLines
        // supplies the opening one.
        lines << pass.Lines << QStringLiteral("END-OF-LOG:");
        WriteExportLines(fileName, lines);
    } catch (const std::exception &e) {
        ShowExportError(QString::fromUtf8(e.what()), this);
    }

    // Counts the rows that did not become a QSO line: of 120 rows with 117 valid ones, 3 are
    // reported as ignored together with the name of the reject file.
    const int ignored = pass.RowCount - pass.Valid;
    if (ignored > 0)
        ShowResultLine(ui->lblCabError,
                       QStringLiteral("%1 of %2 qsos were ignored! Please check: ").arg(ignored).arg(pass.RowCount) +
                           GetRejectFileName(),
                       true);
    else
        ShowResultLine(ui->lblCabError, QString::number(pass.Lines.size()) + QStringLiteral(" entries were exported."),
                       false);
    // The hand appears just in the case in which lblCabErrorClick has a reject file to open.
    ui->lblCabError->setCursor(ignored > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    ShowStatistics(pass, layout);
}

// Walks the filtered list once and sorts each row into the log lines or the reject file. Valid
// rows also feed the categories, operators and statistics; rejected ones do not. The cursor of the
// shared list is moved, so it has to be put back however the walk ends.
void TfrmCabrilloExport::ExportPass(TPass &pass, const TStation &station, const TLayout &layout, const QDate &date)
{
    static const char *const names[] = {"NA", "SA", "OC", "AS", "EU", "AF", "Locator"};
    // The table is a member and would otherwise carry the counts of the previous export into this
    // one. The names have to match the continent codes that IdCountry returns.
    for (int i = 0; i < 7; ++i)
        EachContinent[i] = {QLatin1String(names[i]), QString(), 0};

    const QString rejectName = GetRejectFileName();
    QDir().mkpath(QFileInfo(rejectName).path());
    QFile reject(rejectName);
    // Truncating makes the file hold the rejects of this run alone. It is opened before the list
    // is touched, so a failure here leaves nothing to restore.
    if (!reject.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EHavrikError(QStringLiteral("Cannot create ") + rejectName + QStringLiteral(": ") + reject.errorString());

    TSQLQuery *list = dmData->qHAVRIK;
    // The grid learns of every row before the walk stops its updates.
    if (list->Active())
        list->FetchMore(-1);
    // Remembered before Last moves the cursor; 0 stands for no row to go back to.
    const qint64 keptRow = list->Active() ? list->RecNo() : 0;
    // Its signal tells the views where the cursor is again. It has to be called after the blocker
    // below is gone, since a blocked list would not send it.
    auto restoreList = [&] {
        if (list->Active() && keptRow > 0) {
            list->SetRecNo(keptRow);
            emit list->AfterScroll();
        }
    };
    try {
        // Declared inside the try block on purpose: on success and on an exception alike it is
        // destroyed before restoreList runs.
        const QSignalBlocker hold(list);
        list->Last();
        pass.RowCount = int(list->RecordCount());
        // A maximum of 0 would turn the Qt progress bar into its endless busy display, so an empty
        // list uses 1.
        ui->pbCabExport->setMaximum(qMax(pass.RowCount, 1));
        // The list is newest first: backwards, the QSOs come oldest first.
        while (!list->Bof()) {
            const QString qsodate = Column(list, "qsodate");
            const QString call = Column(list, "callsign");
            const QString band = Column(list, "band");
            const QString mode = Column(list, "mode");
            // All reasons are gathered, not just the first. Each ends with a comma and a blank so
            // the line can follow directly: a 30M row without a call starts "Missing callsign,
            // Missing or WARC band, QSO: ".
            QString reasons;
            if (qsodate.isEmpty())
                reasons += QStringLiteral("Missing qsodate, ");
            if (Column(list, "time_off").isEmpty())
                reasons += QStringLiteral("Missing time_off, ");
            if (call.isEmpty())
                reasons += QStringLiteral("Missing callsign, ");
            if (CabrilloBand(band).isEmpty())
                reasons += QStringLiteral("Missing or WARC band, ");
            if (mode.isEmpty())
                reasons += QStringLiteral("Missing mode, ");
            const bool valid = reasons.isEmpty();
            // Unlike the other columns the call is also cut to its width: with width 5, "AB1CDE"
            // becomes "AB1CD", and a short call is filled with blanks. The columns after it
            // therefore stay in line.
            const QString worked = call.leftJustified(layout.CallWidth, QLatin1Char(' '), true);

            if (valid) {
                // The first valid QSO sets the category and a differing one makes it "ALL". It
                // stays so, because no band bears that name: 20M, 20M, 40M, 20M ends as "ALL". The
                // mode below works the same way with "MIXED".
                if (pass.BandCategory.isEmpty())
                    pass.BandCategory = band;
                else if (pass.BandCategory != band)
                    pass.BandCategory = QStringLiteral("ALL");
                if (pass.ModeCategory.isEmpty())
                    pass.ModeCategory = mode;
                else if (pass.ModeCategory != mode)
                    pass.ModeCategory = QStringLiteral("MIXED");

                QString prefix, cont, country, waz, offset, itu, lat, longit;
                const int adif = dmDXCC ? dmDXCC->IdCountry(worked.trimmed(), date, prefix, cont, country, waz,
                                                            offset, itu, lat, longit)
                                        : 0;
                // An unresolved call is no country of its own.
                const bool known = adif > 0 && !prefix.isEmpty();
                // Compared without regard to case; the length of this list becomes the total
                // country count.
                if (known && !pass.Prefixes.contains(prefix, Qt::CaseInsensitive))
                    pass.Prefixes << prefix;
                if (FCountryToCount > 0 && adif == FCountryToCount)
                    ++pass.Counted;
                // The QSO is counted as soon as the continent matches, but its prefix is listed
                // only if the country was resolved.
                for (int i = 0; i < cLocatorSlot; ++i) {
                    if (EachContinent[i].Name != cont)
                        continue;
                    ++EachContinent[i].Count;
                    if (known && !EachContinent[i].List.contains(prefix))
                        EachContinent[i].List += prefix + QLatin1Char(' ');
                }
                // Six-character locators of the same square count once: "JO70AA" and "JO70BB" both
                // give "JO70". An empty or shorter locator is not counted.
                const QString square = Column(list, "loc").left(4);
                TEachContinent &squares = EachContinent[cLocatorSlot];
                if (square.size() == 4 && !squares.List.contains(square)) {
                    squares.List += square + QLatin1Char(' ');
                    ++squares.Count;
                }
                const QString op = Column(list, "operator");
                if (!op.isEmpty() && !pass.Operators.contains(op, Qt::CaseInsensitive))
                    pass.Operators << op;
            }

            // A rejected row gets its QSO text as well, so the user can recognise it in the reject
            // file. QsoLine must therefore cope with the empty fields named in the reasons.
            QString line = reasons + QsoLine(layout, station, worked);
            // The option covers the reasons too, as they are already part of the line.
            if (ui->chkUpCase->isChecked())
                line = AsciiUpper(line);
            if (valid) {
                pass.Lines << line;
                ++pass.Valid;
            } else {
                // The length is compared in bytes, since characters outside ASCII take more than
                // one in UTF-8. A short write ends the pass, so a reject is not lost unnoticed.
                const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
                if (reject.write(bytes) != bytes.size())
                    throw EHavrikError(QStringLiteral("Cannot write ") + rejectName + QStringLiteral(": ") +
                                       reject.errorString());
            }
            ui->pbCabExport->setValue(ui->pbCabExport->value() + 1);
            ui->pbCabExport->repaint();
            // Steps to the next newer QSO, and past the first row makes Bof true, which ends the
            // loop.
            list->Prior();
        }
    } catch (...) {
        restoreList();
        throw;
    }
    restoreList();
}

QString TfrmCabrilloExport::FieldText(const QString &field, bool sent, const TStation &station) const
{
    if (sent && field == QLatin1String("my_name"))
        return station.Name;
    // The list has no column for some fields ("my_name" received): the
    // pass stops on it.
    return OneLineField(dmData->qHAVRIK->FieldByName(field)->AsString());
}

// Formats the row the list stands on, so the caller has to place the cursor first. Column order is
// fixed by the log format: frequency, mode, date, time, then the sent side, then the received
// side. The layout decides only which parts appear and how wide they are.
QString TfrmCabrilloExport::QsoLine(const TLayout &layout, const TStation &station, const QString &workedCall) const
{
    const TSQLQuery *list = dmData->qHAVRIK;
    const QStringList &fields = CabrilloExchangeFields();
    QString freq;
    const double mhz = list->FieldByName(QStringLiteral("freq"))->AsFloat();
    // Below 50 MHz the log wants the frequency in kHz, above it a band name: 14.0255 gives
    // "14026", while a QSO on 2M gives "144" whatever its exact frequency.
    if (mhz < 50.0)
        freq = KiloHertz(mhz);
    else
        freq = CabrilloBand(Column(list, "band"));

    // The frequency is set to the right in five places, so "144" gets two leading blanks. The
    // colon is removed from the time, which turns "12:34" into "1234".
    QString line = QStringLiteral("QSO: ") + freq.rightJustified(5, QLatin1Char(' ')) + QLatin1Char(' ') +
                   CabrilloMode(Column(list, "mode")) + QLatin1Char(' ') + Column(list, "qsodate") +
                   QLatin1Char(' ') + Column(list, "time_off").remove(QLatin1Char(':')) + QLatin1Char(' ') +
                   Pad(station.Call, layout.CallWidth);
    if (layout.SentRst)
        line += QLatin1Char(' ') + Pad(Column(list, "rst_s"), layout.SentRstWidth);
    // Index 0 is the entry for no field and adds no column, not even a blank one. The range test
    // also covers -1, the index of a combo without a selection.
    for (int i = 0; i < 2; ++i)
        if (layout.SentEx[i] > 0 && layout.SentEx[i] < fields.size())
            line += QLatin1Char(' ') + Pad(FieldText(fields[layout.SentEx[i]], true, station), layout.SentExWidth[i]);
    // Already padded and cut to the call width by ExportPass, so it is not padded again.
    line += QLatin1Char(' ') + workedCall;
    if (layout.RcvdRst)
        line += QLatin1Char(' ') + Pad(Column(list, "rst_r"), layout.RcvdRstWidth);
    for (int i = 0; i < 2; ++i)
        if (layout.RcvdEx[i] > 0 && layout.RcvdEx[i] < fields.size())
            line += QLatin1Char(' ') + Pad(FieldText(fields[layout.RcvdEx[i]], false, station), layout.RcvdExWidth[i]);
    // An empty choice leaves the transmitter column out altogether.
    if (!layout.TxCount.isEmpty())
        line += QLatin1Char(' ') + layout.TxCount;
    return line;
}

// Builds the header from what the pass found, which is why it can run only after ExportPass. The
// option for capitals is not applied here; just the locator and the station call in the operator
// list are raised.
QStringList TfrmCabrilloExport::HeaderLines(const TPass &pass, const TStation &station) const
{
    QString operators;
    for (const QString &op : pass.Operators)
        operators += op + QStringLiteral(", ");
    // The station's call closes the list with an at sign, so two operators give "OP1, OP2, @CALL".
    // The text is used only if the pass found an operator.
    operators += QLatin1Char('@') + station.Call.toUpper();

    QString mode = pass.ModeCategory;
    // These go into the header unchanged. Another mode, FT8 for example, becomes "DIGI", and so
    // does the empty category of a pass without valid QSOs.
    static const QStringList kept{QStringLiteral("CW"), QStringLiteral("FM"), QStringLiteral("RTTY"),
                                  QStringLiteral("MIXED"), QStringLiteral("SSB")};
    if (!kept.contains(mode))
        mode = QStringLiteral("DIGI");
    else if (dmData->DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("CATEGORY-MODE: ") + mode);

    QStringList h;
    // The order of the lines is the order in the file, and START-OF-LOG has to stay first. Band
    // and mode are the categories gathered from valid QSOs, and the club, if empty, leaves a tag
    // without a value.
    h << QStringLiteral("START-OF-LOG: 3.0") << QStringLiteral("CREATED-BY: HAVRIK ") + dmData->ProgramVersion
      << QStringLiteral("CONTEST: ") + ui->cmbCabContestName->currentText()
      << QStringLiteral("CALLSIGN: ") + station.Call
      << (pass.Operators.isEmpty() ? QStringLiteral("CATEGORY-OPERATOR: SINGLE-OP")
                                   : QStringLiteral("CATEGORY-OPERATOR: MULTI-OP"))
      << QStringLiteral("CATEGORY-BAND: ") + pass.BandCategory << QStringLiteral("CATEGORY-MODE: ") + mode
      << QStringLiteral("CATEGORY-POWER: ") + PowerCategory(ui->cmbCabPower->currentIndex())
      << QStringLiteral("CATEGORY-ASSISTED: NON-ASSISTED") << QStringLiteral("CATEGORY-TRANSMITTER: ONE")
      << QStringLiteral("GRID-LOCATOR: ") + station.Locator.toUpper()
      << QStringLiteral("LOCATION: ") + ui->edtCabLocation->text() << QStringLiteral("CLAIMED-SCORE: ")
      << QStringLiteral("CLUB: ") + station.Club;
    if (!pass.Operators.isEmpty())
        h << QStringLiteral("OPERATORS: ") + operators;
    h << QStringLiteral("NAME: ") + station.Name << QStringLiteral("ADDRESS: ") + station.Address
      << QStringLiteral("ADDRESS-CITY: ") + station.City << QStringLiteral("ADDRESS-COUNTRY: ") + station.Country
      << QStringLiteral("ADDRESS-STATE-PROVINCE: ") << QStringLiteral("ADDRESS-POSTALCODE: ") + station.PostalCode
      << QStringLiteral("EMAIL: ") + station.Email << QStringLiteral("SOAPBOX:") + ui->edtCabSoapBox->text();
    return h;
}

// Combines the pass's totals with EachContinent, which ExportPass filled. Both have to come from
// the same run, so this is called right after it.
void TfrmCabrilloExport::ShowStatistics(const TPass &pass, const TLayout &layout)
{
    QStringList lines;
    lines << QStringLiteral("Valid QSOs: ") + QString::number(pass.Lines.size())
          << QStringLiteral("Total country count: ") + QString::number(pass.Prefixes.size());
    // The line appears only if a country was chosen; a count of 0 is then shown as well and means
    // no valid QSO matched.
    if (FCountryToCount > 0)
        lines << QStringLiteral("User def pfx count: ") + QString::number(pass.Counted);
    // The squares are collected in each pass but shown only if the locator is one of the two
    // received exchange fields.
    if (layout.RcvdEx[0] == cLocExchange || layout.RcvdEx[1] == cLocExchange) {
        const TEachContinent &squares = EachContinent[cLocatorSlot];
        lines << squares.Name + QStringLiteral(" Count: ") + QString::number(squares.Count) + QStringLiteral("   ") +
                     squares.List;
    }
    // A continent without QSOs is listed too, with 0. The counts are set to the right in four
    // places so that they line up: 12 becomes "  12".
    for (int i = 0; i < cLocatorSlot; ++i)
        lines << EachContinent[i].Name + QStringLiteral(" Qsos:") +
                     QString::number(EachContinent[i].Count).rightJustified(4, QLatin1Char(' ')) +
                     QStringLiteral(" Pfx: ") + EachContinent[i].List;
    QFont bold = ui->lblCabStats->font();
    bold.setBold(true);
    ui->lblCabStats->setFont(bold);
    ui->lblCabStats->setVisible(true);
    ui->mCabStatistics->clear();
    ui->mCabStatistics->setPlainText(lines.join(QLatin1Char('\n')));
    ui->mCabStatistics->setVisible(true);
}
