/*
 * Draws the worked and confirmed locators from the log on a world map, or on an enlarged map of
 * one field, and answers worked-before questions for other windows. Both uses share the query W,
 * whose transaction is ended after each use. A click on the world map opens the field under it and
 * a click on the field map goes back; which of the two labels is hidden decides what is drawn,
 * counted and saved. While the window is shown, a timer redraws the map when settings, the log or
 * the rig's band and mode call for it.
 */
#include "contest/frmWorkedGrids.h"
#include "ui_frmWorkedGrids.h"

#include "contest/EscFocus.h"
#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "core/WorldBorders.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <iostream>

namespace {

const QString cSource = QStringLiteral("havrik_main");
const QColor cConfirmedPen(0, 128, 0);
const QColor cWorkedPen(128, 0, 0);
const QColor cConfirmedMark(0, 255, 0);
const QColor cWorkedMark(255, 0, 0);
const QColor cGrid(128, 128, 128);
const QColor cFieldName(250, 235, 0);

// Makes an SQL text literal, doubling quotes inside it: O'K becomes 'O''K'.
QString Quoted(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString IniString(const char *section, const char *key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(QLatin1String(section), QLatin1String(key), def) : def;
}

bool IniBool(const char *section, const char *key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(QLatin1String(section), QLatin1String(key), def) : def;
}

// " and qsodate >= 'date'" when the switch is on; empty otherwise.
QString DateLimit(const char *switchKey, const char *dateKey)
{
    if (!IniBool("wsjt", switchKey, false))
        return QString();
    return QStringLiteral(" and qsodate >= ") + Quoted(IniString("wsjt", dateKey, QStringLiteral("1900-01-01")));
}

// In the contest case the contest window's start date comes first and applies whatever the
// wb4CCall switch says. Otherwise the limit depends on that switch and may be empty.
QString CallDateLimit(bool contestCase)
{
    if (contestCase && TfrmContest::DupeFromApplies())
        return QStringLiteral(" and qsodate >= ")
               + Quoted(IniString("frmContest", "DupeFrom", QStringLiteral("1900-01-01")));
    return DateLimit("wb4CCall", "wb4Calldate");
}

// Runs the counts statement on the shared query W: the 1-based number of
// the first row above 0, or 0.
int FirstCountAbove0(const QString &sql)
{
    // W also serves the map, so it is closed and its transaction ended before and after the
    // statement.
    TSQLQuery *q = dmData->W;
    auto reset = [q] {
        q->Close();
        if (dmData->trW->Active())
            dmData->trW->Rollback();
    };
    reset();
    int found = 0;
    try {
        q->SetParseSQL(false);
        q->SetSQL(sql);
        q->Open();
        // The position of the row is the answer, not its count: counts of 0, 0, 3, 5 give 3. Later
        // rows are read but no longer change the result.
        for (int row = 1; !q->Eof(); q->Next(), ++row) {
            if (found == 0 && q->Fields(0)->AsInteger() > 0)
                found = row;
        }
    } catch (...) {
        reset();
        throw;
    }
    reset();
    return found;
}

// Confirmed by any one of the three ways. The coalesce calls matter for the negated form in
// DrawWorked: with a NULL column the plain comparison would be NULL, its negation too, and the
// unconfirmed square would drop out of both passes.
const QString cConfirmed = QStringLiteral("(coalesce(eqsl_qsl_rcvd,'')='E' or coalesce(lotw_qslr,'')='L' or "
                                          "coalesce(qsl_r,'')='Q')");

} // namespace

// Sets up the base map, the band list and the handlers, and draws an empty grid. The worked
// squares follow when the window is shown, as FormShow fills the mode list first.
TfrmWorkedGrids::TfrmWorkedGrids(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmWorkedGrids>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmWorkedGrids"));
    try {
        LocMapBase = WorldBordersPicture();
    } catch (const std::exception &e) {
        std::cout << "Worked grids: no world picture: " << e.what() << std::endl;
    }
    // Without a world picture the map works on plain white. The size is one pixel more than 18 *
    // 40 by 18 * 20, which leaves room for a closing line at the right and bottom edge.
    if (LocMapBase.isNull()) {
        LocMapBase = QImage(721, 361, QImage::Format_RGB32);
        LocMapBase.fill(Qt::white);
    }
    // One direct-colour format for either source; a painter cannot draw on an image with a colour
    // table.
    LocMapBase = LocMapBase.convertToFormat(QImage::Format_RGB32);
    AutoUpdate = new QTimer(this);
    AutoUpdate->setInterval(5000);
    connect(AutoUpdate, &QTimer::timeout, this, [this] { AutoUpdateTimer(); });
    if (dmUtils)
        dmUtils->FillBandCombo(ui->BandSelector);
    // "all" must be entry 0, since DrawWorked recognises it by its index.
    ui->BandSelector->insertItem(0, QStringLiteral("all"));
    ui->BandSelector->setCurrentIndex(0);
    setWindowTitle(dmData ? QStringLiteral("Worked locator grids ") + dmData->LogName
                          : QStringLiteral("Worked locator grids"));
    MainPicture = LocMapBase.copy(0, 0, 720, 360);
    DrawGridLines(MainPicture, false);
    ShowPicture(ui->LocMap, MainPicture);
    ui->LocMap->setMouseTracking(true);
    ui->LocMap->installEventFilter(this);
    ui->ZooMap->installEventFilter(this);
    // Wraps a handler so that an exception ends in a message box and does not travel into Qt's
    // event loop.
    auto guarded = [this](auto work) {
        return [this, work] {
            try {
                work();
            } catch (const std::exception &e) {
                MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, this);
            }
        };
    };
    connect(ui->BandSelector, &QComboBox::activated, this, guarded([this] { Redraw(); }));
    connect(ui->WsMode, &QComboBox::activated, this, guarded([this] { Redraw(); }));
    connect(ui->ShoWkdOnly, &QCheckBox::clicked, this, guarded([this] { DrawMainMap(); }));
    connect(ui->SaveMap, &QPushButton::clicked, this, guarded([this] { SaveMapClick(); }));
}

TfrmWorkedGrids::~TfrmWorkedGrids() = default;

// ---------------------------------------------------------------- worked-before questions

int TfrmWorkedGrids::WkdCall(const QString &call, const QString &band, const QString &mode)
{
    // Passing true lets the contest window's start date limit what counts as worked.
    return FirstCountAbove0(dmSqlStat->CallCountsSql(cSource, call, band, mode, CallDateLimit(true)));
}

// Asks for the square and its field in one statement: "JO70FB" is looked up as "JO70" and "JO".
int TfrmWorkedGrids::WkdGrid(const QString &loc, const QString &band, const QString &mode)
{
    return FirstCountAbove0(dmSqlStat->TwoLocatorCountsSql(cSource, loc.left(4), loc.left(2), band, mode,
                                                           DateLimit("wb4CLoc", "wb4locdate")));
}

// As WkdGrid, but for the two-letter field alone.
int TfrmWorkedGrids::WkdMainGrid(const QString &loc, const QString &band, const QString &mode)
{
    return FirstCountAbove0(
        dmSqlStat->LocatorCountsSql(cSource, loc.left(2), band, mode, DateLimit("wb4CLoc", "wb4locdate")));
}

// Uses the call date limit of the wsjt settings; the contest start date plays no part here.
int TfrmWorkedGrids::WkdState(const QString &state, const QString &band, const QString &mode)
{
    return FirstCountAbove0(dmSqlStat->StateCountsSql(cSource, state, band, mode, CallDateLimit(false)));
}

// Other lengths are refused before the locator check, and without dmUtils the answer is false.
bool TfrmWorkedGrids::GridOK(const QString &loc)
{
    return (loc.size() == 4 || loc.size() == 6) && dmUtils && dmUtils->IsLocatorValid(loc);
}

// ---------------------------------------------------------------- drawing

void TfrmWorkedGrids::ShowPicture(QLabel *label, const QImage &picture)
{
    label->setPixmap(QPixmap::fromImage(picture));
}

// Both maps have cells of 40 by 20 pixels: 18 by 18 fields on the world map, 10 by 10 squares on
// the field map.
void TfrmWorkedGrids::DrawGridLines(QImage &picture, bool fieldMap)
{
    const int w = fieldMap ? 400 : 720, h = fieldMap ? 200 : 360;
    QPainter p(&picture);
    p.setPen(cGrid);
    QFont font = p.font();
    font.setPointSize(7);
    p.setFont(font);
    for (int x = 0; x <= w; x += 40)
        p.drawLine(x, 0, x, h);
    for (int y = 0; y <= h; y += 20)
        p.drawLine(0, y, w, y);
    const int cols = w / 40, rows = h / 20;
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            // Rows count from the bottom, as locators run northwards while picture coordinates run
            // down. On the world map column 9, row 14 is "JO" with its bottom edge at 360 - 280 =
            // 80; on the field map column 7, row 0 is "70" with its bottom edge at 200.
            const int x = c * 40, bottom = h - r * 20;
            const QString name = fieldMap ? QString::number(c) + QString::number(r)
                                          : QString(QChar(u'A' + c)) + QChar(u'A' + r);
            p.drawText(x + 15, bottom - 15 + 10, name);
        }
    }
}

// Marks one locator by its first four characters; a shorter one is ignored. On the world map the
// field gets an outline and its name, and the square a small mark inside it. On the field map the
// square fills most of its own cell.
void TfrmWorkedGrids::DrawLocator(const QString &locator, bool confirmed, QImage &picture, bool fieldMap)
{
    const QString loc = locator.toUpper();
    if (loc.size() < 4)
        return;
    QPainter p(&picture);
    if (!fieldMap) {
        const int col = loc[0].unicode() - u'A', row = loc[1].unicode() - u'A';
        const int d3 = loc[2].unicode() - u'0', d4 = loc[3].unicode() - u'0';
        // Log entries may hold other text; anything outside A to R and 0 to 9 would land outside
        // its cell or the picture.
        if (col < 0 || col > 17 || row < 0 || row > 17 || d3 < 0 || d3 > 9 || d4 < 0 || d4 > 9)
            return;
        // "JO70" has column 9 and row 14, so its field begins at x = 360, y = 360 - 20 * 15 = 60.
        const int x = 40 * col, y = 360 - 20 * (row + 1);
        // Outline 2 pixels wide from (x + 2, y + 2) to (x + 39, y + 19).
        const QColor pen = confirmed ? cConfirmedPen : cWorkedPen;
        p.fillRect(QRect(x + 2, y + 2, 38, 2), pen);
        p.fillRect(QRect(x + 2, y + 18, 38, 2), pen);
        p.fillRect(QRect(x + 2, y + 2, 2, 18), pen);
        p.fillRect(QRect(x + 38, y + 2, 2, 18), pen);
        QFont font = p.font();
        font.setPointSize(7);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(x + 15, y + 5 + 8, loc.left(2));
        // A field's 100 squares share its 40 by 20 pixels, 4 by 2 each, counted from the bottom
        // left. For "JO70" the mark is at x = 360 + 28 = 388, y = 60 + 20 - 2 = 78.
        p.fillRect(QRect(x + 4 * d3, y + 20 - 2 * (d4 + 1), 4, 2), confirmed ? cConfirmedMark : cWorkedMark);
    } else {
        // The field letters are not looked at here; the statement in DrawWorked already limits the
        // rows to the selected field. "JO70" goes to x = 280, y = 180.
        const int col = loc[2].unicode() - u'0', row = loc[3].unicode() - u'0';
        if (col < 0 || col > 9 || row < 0 || row > 9)
            return;
        const int x = 40 * col, y = 200 - 20 * (row + 1);
        p.fillRect(QRect(x + 3, y + 3, 34, 14), confirmed ? cConfirmedMark : cWorkedMark);
        p.setPen(Qt::black);
        p.drawText(x + 15, y + 14, loc.mid(2, 2));
    }
}

// Draws the squares for the chosen band and mode into the picture and refreshes the counts,
// labels, caption and suggested file name. Putting the picture on screen is left to the caller.
void TfrmWorkedGrids::DrawWorked(QImage &picture, bool fieldMap)
{
    // Nothing can be chosen while a list is still empty, as the mode list may be before the first
    // show.
    if (ui->BandSelector->currentIndex() < 0 || ui->WsMode->currentIndex() < 0)
        return;
    // The timer rests while the statements run. The redraw flag is cleared up front and set again
    // in the error branch, so a failed drawing is tried at the next tick.
    AutoUpdate->stop();
    MapNeedsRedraw = false;
    const QString band = ui->BandSelector->currentText();
    const QString mode = ui->WsMode->currentText();
    const QString locDate = DateLimit("wb4CLoc", "wb4locdate");
    QString cond;
    // Entry 0 is "any" and adds no condition, entry 1 stands for two modes at once, and the rest
    // are compared by their text. FormShow inserts the first two in this order.
    if (ui->WsMode->currentIndex() == 1)
        cond = QStringLiteral(" and (mode='JT9' or mode='JT65')");
    else if (ui->WsMode->currentIndex() > 1)
        cond = QStringLiteral(" and mode=") + Quoted(mode);
    const bool allBands = ui->BandSelector->currentIndex() == 0;
    const QString bandCond = allBands ? QString() : TdmSqlStat::BandExtraSql(band);
    QString squares = cond + locDate;
    // For field "JO" this adds like 'JO%', which limits both the drawing and the square counts
    // below to that field.
    if (fieldMap)
        squares += QStringLiteral(" and upper(loc) like ") + Quoted(SelectedField + QLatin1Char('%'));
    try {
        // Unconfirmed squares are drawn first and confirmed ones over them. A square with both
        // kinds of QSO ends up confirmed, and a field with one confirmed square gets the confirmed
        // outline.
        for (bool confirmed : {false, true}) {
            const QString extra = squares + (confirmed ? QStringLiteral(" and ") : QStringLiteral(" and not "))
                                  + cConfirmed;
            const QString sql = allBands ? dmSqlStat->WorkedSquaresSql(cSource, extra)
                                         : dmSqlStat->WorkedSquaresOnBandSql(cSource, band, extra);
            TSQLQuery *q = dmData->W;
            q->Close();
            if (dmData->trW->Active())
                dmData->trW->Rollback();
            q->SetParseSQL(false);
            q->SetSQL(sql);
            q->Open();
            for (; !q->Eof(); q->Next())
                DrawLocator(q->Fields(0)->AsString(), confirmed, picture, fieldMap);
            q->Close();
        }
        TSQLQuery *q = dmData->W;
        // Counts with the same conditions as the drawing, so the numbers match the squares on the
        // map.
        q->SetSQL(dmSqlStat->FieldSquareCountsSql(QStringLiteral(" from havrik_main where loc<>''") + bandCond,
                                                  squares));
        q->Open();
        MainCount = q->Fields(0)->AsInteger();
        SubCount = q->Fields(1)->AsInteger();
        q->Close();
        q->SetSQL(dmSqlStat->QsoCountsSql(CallDateLimit(false), bandCond + cond));
        q->Open();
        AllQsos = q->Fields(0)->AsInteger();
        // The first row is the count of all QSOs, the second that for the chosen band and mode; a
        // missing second row counts as 0.
        q->Next();
        BandModeQsos = q->Eof() ? 0 : q->Fields(0)->AsInteger();
        q->Close();
        if (dmData->trW->Active())
            dmData->trW->Rollback();
    } catch (const std::exception &e) {
        // Frees W for the other users. The return below comes before the labels and caption are
        // changed.
        dmData->W->Close();
        if (dmData->trW->Active())
            dmData->trW->Rollback();
        std::cout << "Worked grids: " << e.what() << std::endl;
        if (isVisible())
            AutoUpdate->start();
        MapNeedsRedraw = true;
        return;
    }
    ui->Nrgrids->setText(QString::number(MainCount) + QStringLiteral("main/") + QString::number(SubCount)
                         + QStringLiteral("sub grids"));
    ui->Nrqsos->setText(QString::number(BandModeQsos) + QLatin1Char('/') + QString::number(AllQsos)
                        + QStringLiteral("qsos"));
    // SaveMapClick builds its suggested file name from this, for example the log name followed by
    // "_20M_any".
    FileBase = QStringLiteral("Wkd_locs_") + dmData->LogName + QLatin1Char('_') + band + QLatin1Char('_') + mode;
    setWindowTitle(QStringLiteral("Worked locator grids ") + dmData->LogName + QLatin1Char(' ') + band
                   + QLatin1Char(' ') + mode);
    ui->Nrstatus->setText(dmData->LogName);
    ui->Nrgrids->setVisible(true);
    ui->Nrqsos->setVisible(true);
    ui->Nrstatus->setVisible(true);
    // Only a shown window follows the rig.
    if (isVisible())
        AutoUpdate->start();
}

// Starts from a clean copy of the base map at each call, so marks of an earlier band or mode do
// not remain. The grid goes on after the marks and is left out when just worked fields are wanted.
void TfrmWorkedGrids::DrawMainMap()
{
    QImage picture = LocMapBase.copy(0, 0, 720, 360);
    DrawWorked(picture, false);
    if (!ui->ShoWkdOnly->isChecked())
        DrawGridLines(picture, false);
    MainPicture = picture;
    ShowPicture(ui->LocMap, MainPicture);
}

// Enlarges the selected field about ten times as the background, then adds its name, the worked
// squares and the grid, in that order, so the name stays behind the marks.
void TfrmWorkedGrids::DrawFieldMap()
{
    if (SelectedField.size() != 2)
        return;
    const int col = SelectedField[0].unicode() - u'A', row = SelectedField[1].unicode() - u'A';
    // For "JO" the cut starts at x = 360, y = 60. The extra pixel in 41 by 21 and 401 by 201 keeps
    // room for the closing grid lines at 400 and 200.
    QImage picture = LocMapBase.copy(col * 40, 360 - (row + 1) * 20, 41, 21)
                         .scaled(401, 201, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    {
        // The block ends this painter before DrawWorked opens its own; an image can have one
        // active painter at a time.
        QPainter p(&picture);
        QFont font = p.font();
        font.setPointSize(80);
        font.setBold(true);
        p.setFont(font);
        p.setPen(cFieldName);
        p.drawText(QRect(0, 0, 401, 201), Qt::AlignCenter, SelectedField);
    }
    DrawWorked(picture, true);
    DrawGridLines(picture, true);
    FieldPicture = picture;
    ShowPicture(ui->ZooMap, FieldPicture);
}

void TfrmWorkedGrids::Redraw()
{
    // isHidden() tells the label's own state, so the choice also holds while the whole window is
    // not on screen.
    if (!ui->ZooMap->isHidden())
        DrawFieldMap();
    else
        DrawMainMap();
}

void TfrmWorkedGrids::UpdateMap()
{
    Redraw();
}

// ---------------------------------------------------------------- band, mode and following

namespace {
// Searches upwards, so the last of several equal entries wins. An unknown text selects entry 0,
// that is "all" or "any".
void SelectFromEnd(QComboBox *combo, const QString &text)
{
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(0);
}
} // namespace

void TfrmWorkedGrids::SelectBand(const QString &band)
{
    // Setting the index from code does not fire activated, the signal that redraws after a user's
    // choice, so the redraw has to be requested here.
    MapNeedsRedraw = true;
    SelectFromEnd(ui->BandSelector, band);
}

void TfrmWorkedGrids::SelectMode(const QString &mode)
{
    MapNeedsRedraw = true;
    SelectFromEnd(ui->WsMode, mode);
}

// Looks for reasons to redraw: another log, changed worked-before settings, a request from
// SelectBand or SelectMode, or a drawing that failed. When following the rig it also selects the
// rig's band and mode, which requests a redraw at each tick.
void TfrmWorkedGrids::AutoUpdateTimer()
{
    AutoUpdate->stop();
    try {
        const QString seen[] = {dmData->LogName, IniString("wsjt", "wb4calldate", QString()),
                                IniString("wsjt", "wb4locdate", QString()),
                                IniString("wsjt", "wb4CLoc", QString()), IniString("wsjt", "wb4CCall", QString())};
        QString *last[] = {&SeenLog, &SeenCallDate, &SeenLocDate, &SeenCLoc, &SeenCCall};
        // Compares each value with the one remembered from the last tick and keeps the new one, so
        // one change causes one redraw.
        for (int i = 0; i < 5; ++i) {
            if (*last[i] != seen[i]) {
                *last[i] = seen[i];
                MapNeedsRedraw = true;
            }
        }
        if (ui->FollowRig->isChecked() && RigModeBand) {
            QString mode, band;
            RigModeBand(mode, band);
            // Without a band from the rig the present selection stays, mode included.
            if (!band.isEmpty()) {
                // A running WSJT mode replaces the rig's, which would tell just the raw mode.
                const QString wsjt = WsjtModeRunning ? WsjtModeRunning() : QString();
                if (!wsjt.isEmpty())
                    mode = wsjt;
                SelectMode(mode);
                SelectBand(band);
            }
        }
        if (ui->BandSelector->currentIndex() >= 0 && ui->WsMode->currentIndex() >= 0 && MapNeedsRedraw)
            Redraw();
    } catch (const std::exception &e) {
        std::cout << "Worked grids refresh: " << e.what() << std::endl;
    }
    // Outside the try block, so following goes on after a failed refresh.
    AutoUpdate->start();
}

// ---------------------------------------------------------------- events

void TfrmWorkedGrids::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Restores placement and switches, completes the mode list and draws the first map with data. The
// mode starts at "any" on each show, while the band selection is kept.
void TfrmWorkedGrids::FormShow()
{
    try {
        if (dmUtils)
            dmUtils->RestoreWindowPlacement(this);
        ui->FollowRig->setChecked(IniBool("Worked_grids", "FollowRig", false));
        ui->ShoWkdOnly->setChecked(IniBool("Worked_grids", "ShowWkdOnly", false));
        AutoUpdate->start();
        if (dmUtils)
            dmUtils->FillModeCombo(ui->WsMode);
        // These two go in after the fill to hold places 0 and 1, which DrawWorked tests by number.
        ui->WsMode->insertItem(0, QStringLiteral("any"));
        ui->WsMode->insertItem(1, QStringLiteral("JT9+JT65"));
        ui->WsMode->setCurrentIndex(0);
        Redraw();
    } catch (const std::exception &e) {
        std::cout << "Worked grids: " << e.what() << std::endl;
    }
}

// Stops the timer before anything else and stores the switches and placement. An error here is
// logged and does not keep the window from closing.
void TfrmWorkedGrids::FormClose()
{
    AutoUpdate->stop();
    try {
        if (ConfigIni) {
            ConfigIni->WriteBool(QStringLiteral("Worked_grids"), QStringLiteral("FollowRig"), ui->FollowRig->isChecked());
            ConfigIni->WriteBool(QStringLiteral("Worked_grids"), QStringLiteral("ShowWkdOnly"),
                                 ui->ShoWkdOnly->isChecked());
        }
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    } catch (const std::exception &e) {
        std::cout << "Worked grids: " << e.what() << std::endl;
    }
}

void TfrmWorkedGrids::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmWorkedGrids::keyReleaseEvent(QKeyEvent *event)
{
    if (!HandFocusBackOnEsc(event, FocusCallField))
        QWidget::keyReleaseEvent(event);
}

bool TfrmWorkedGrids::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (watched == ui->LocMap && event->type() == QEvent::MouseButtonRelease) {
            LocMapClickAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // The click is used up here and does not reach the label. After an exception the event
            // takes the normal way below.
            return true;
        }
        if (watched == ui->ZooMap && event->type() == QEvent::MouseButtonRelease) {
            ZooMapClick();
            return true;
        }
    } catch (const std::exception &e) {
        std::cout << "Worked grids: " << e.what() << std::endl;
    }
    return QWidget::eventFilter(watched, event);
}

// Turns a click into a field name and switches to that field's map. Cells are measured from the
// label's real size, so a stretched map still hits the right field.
void TfrmWorkedGrids::LocMapClickAt(const QPoint &pos)
{
    const double cellW = ui->LocMap->width() / 18.0, cellH = ui->LocMap->height() / 18.0;
    // A button released outside the label reports a position beyond its edges; clamping keeps it
    // in the outer cells.
    MouseCol = std::clamp(static_cast<int>(pos.x() / cellW), 0, 17);
    MouseRow = std::clamp(static_cast<int>(pos.y() / cellH), 0, 17);
    // Screen rows count from the top, letters from the bottom. On a label of 720 by 360 a click at
    // (370, 70) is column 9, row 3, so the letters are 'J' and 17 - 3 = 14, 'O'.
    SelectedField = QString(QChar(u'A' + MouseCol)) + QChar(u'A' + (17 - MouseRow));
    ui->LocMap->hide();
    ui->ZooMap->show();
    DrawFieldMap();
}

// Redraws the world map rather than just showing it, because the counts and caption still belong
// to the single field.
void TfrmWorkedGrids::ZooMapClick()
{
    ui->ZooMap->hide();
    DrawMainMap();
    ui->LocMap->show();
}

// ---------------------------------------------------------------- saving

void TfrmWorkedGrids::SaveMapClick()
{
    const bool field = !ui->ZooMap->isHidden();
    QFileDialog dialog(this, QStringLiteral("Save map file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setNameFilter(QStringLiteral("Pictures (*.bmp *.png *.jpg)"));
    // The field map adds the field to the name, as in "_JO.jpg". The suffix bmp set above is for a
    // typed name without one.
    dialog.selectFile(FileBase + (field ? QLatin1Char('_') + SelectedField : QString()) + QStringLiteral(".jpg"));
    QString file;
    // When set, this function answers in place of the dialog, which is then not opened.
    if (SaveDialogAnswer)
        file = SaveDialogAnswer(&dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        file = dialog.selectedFiles().constFirst();
    if (file.isEmpty())
        return; // cancelled: nothing is written
    SaveMapImageClose(file);
}

// One line for the world map, two for the field map. SaveMapImageClose reserves 20 pixels for
// each, so the number of lines and the header height must change together.
QStringList TfrmWorkedGrids::HeaderLines() const
{
    const QString log = dmData->LogName, band = ui->BandSelector->currentText(), mode = ui->WsMode->currentText();
    const QString db = dmData->LogDatabase;
    const QString qsos = QString::number(BandModeQsos) + QLatin1Char('/') + QString::number(AllQsos)
                         + QStringLiteral("qsos");
    if (ui->ZooMap->isHidden())
        return {QStringLiteral("Log:") + log + QStringLiteral(" Band:") + band + QStringLiteral(" Mode:") + mode
                + QStringLiteral("  ") + QString::number(MainCount) + QStringLiteral("main/")
                + QString::number(SubCount) + QStringLiteral("sub grids  Db:") + db + QStringLiteral("     ") + qsos};
    return {QStringLiteral("Log:") + log + QStringLiteral(" Band:") + band + QStringLiteral(" Mode:") + mode
                + QStringLiteral(" Main Grid:") + SelectedField + QLatin1Char(' ') + QString::number(SubCount)
                + QStringLiteral("sub grids"),
            QStringLiteral("Db:") + db + QStringLiteral("  ") + qsos};
}

// Writes the map with a white header above it: 720 by 380 pixels for the world map, 400 by 240 for
// a field.
void TfrmWorkedGrids::SaveMapImageClose(const QString &fileName)
{
    const bool field = !ui->ZooMap->isHidden();
    const QStringList lines = HeaderLines();
    const int header = field ? 40 : 20;
    // Drops the last column and row of the 401 by 201 field picture, which hold just the closing
    // grid lines.
    const QImage map = field ? FieldPicture.copy(0, 0, 400, 200) : MainPicture;
    QImage picture(map.width(), map.height() + header, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawImage(0, header, map);
        QFont font = p.font();
        font.setPointSize(10);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(5, 3 + 20 * i + 12, lines[i]);
    }
    // The picture format follows from the file name's extension, so an extension Qt cannot write
    // also ends in this message.
    if (!picture.save(fileName))
        MessageDlg(QStringLiteral("Error: ") + QStringLiteral("the picture could not be written to ") + fileName,
                   mtError, mbOK, this);
}
