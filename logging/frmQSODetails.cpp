// The "Details" window: zone, IOTA and club lines of the current station.
#include "logging/frmQSODetails.h"

#include "ui_frmQSODetails.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"

#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Reads a colour stored as an integer under [section] key; a missing key or no ConfigIni gives the
// normal window text colour.
TColor SettingColor(const QString &section, const QString &key)
{
    return ConfigIni ? TColor(ConfigIni->ReadInteger(section, key, int(clWindowText))) : clWindowText;
}

} // namespace

// The four replacements run in turn over the same string, so the order matters if a value itself
// holds a placeholder. "%s #%n" with name "ABC" and number "12" becomes "ABC #12".
QString FillClubPlaceholders(const QString &text, const QString &longName, const QString &name,
                             const QString &clubNr, const QString &clubCall)
{
    QString result = text;
    result.replace(QStringLiteral("%l"), longName, Qt::CaseInsensitive);
    result.replace(QStringLiteral("%s"), name, Qt::CaseInsensitive);
    result.replace(QStringLiteral("%n"), clubNr, Qt::CaseInsensitive);
    result.replace(QStringLiteral("%c"), clubCall, Qt::CaseInsensitive);
    return result;
}

// Registers this window in the static hooks of TfrmNewQSO, through which the QSO window passes the
// station's data. The hooks capture this, so they may not outlive the window.
TfrmQSODetails::TfrmQSODetails(QWidget *owner) : QWidget(owner, Qt::Tool), ui(std::make_unique<Ui::TfrmQSODetails>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmQSODetails"));
    QPalette palette = ui->pnlDetails->palette();
    palette.setColor(QPalette::Window, ResolveColor(clWindow));
    ui->pnlDetails->setPalette(palette);

    // Does nothing while the window is hidden: the last values and club numbers then stay as they
    // are.
    TfrmNewQSO::ClearQSODetails = [this] {
        if (isVisible()) {
            ClearAll();
            ClearStat();
        }
    };
    TfrmNewQSO::QSODetailsIOTA = [this](const QString &iota) { SetIOTA(iota); };
    // Freq has to be set first: both setters refresh at once, and the zone status is looked up for
    // that frequency.
    TfrmNewQSO::QSODetailsZones = [this](const QString &freq, const QString &waz, const QString &itu) {
        Freq = freq;
        SetWAZ(waz);
        SetITU(itu);
    };
    TfrmNewQSO::QSODetailsClubNr = [this](int nr) { return ClubNr(nr); };
    // Only stores the values, without a refresh. ComputeClubInfo reads all three, so this call has
    // to come before the SetClub calls that depend on them.
    TfrmNewQSO::QSODetailsClubFields = [this](const QString &mode, const QString &freq, const QString &date) {
        Mode = mode;
        Freq = freq;
        QsoDate = date;
    };
    TfrmNewQSO::QSODetailsSetClub = [this](int nr, const QString &value) { SetClub(nr, value); };
}

TfrmQSODetails::~TfrmQSODetails()
{
    // An emptied hook tells the QSO window that there is no details window; a hook left set would
    // call into a destroyed object.
    TfrmNewQSO::ClearQSODetails = nullptr;
    TfrmNewQSO::QSODetailsIOTA = nullptr;
    TfrmNewQSO::QSODetailsZones = nullptr;
    TfrmNewQSO::QSODetailsClubNr = nullptr;
    TfrmNewQSO::QSODetailsClubFields = nullptr;
    TfrmNewQSO::QSODetailsSetClub = nullptr;
    delete mDetails;
    mDetails = nullptr;
    if (frmQSODetails == this)
        frmQSODetails = nullptr;
}

void TfrmQSODetails::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event from the window system, such as a restore after minimising, keeps the memo and
    // its lines.
    if (event->spontaneous())
        return;
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    // Every show starts with an empty memo.
    delete mDetails;
    mDetails = new TcolorMemo(ui->pnlDetails);
    mDetails->setObjectName(QStringLiteral("mDetails"));
    mDetails->AutoScroll = true;
    mDetails->SetLanguage(1);
    ui->pnlDetails->layout()->addWidget(mDetails);
    // Comes after the memo is created, as LoadFonts skips the memo while mDetails is null.
    LoadFonts();
}

void TfrmQSODetails::closeEvent(QCloseEvent *event)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Closing Details window"));
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    QWidget::closeEvent(event);
}

void TfrmQSODetails::keyReleaseEvent(QKeyEvent *event)
{
    // Escape does not close the window; it hands the focus back to the call field.
    if (event->key() == Qt::Key_Escape) {
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TfrmQSODetails::LoadFonts()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    if (!mDetails || !ConfigIni)
        return;
    QFont font(ConfigIni->ReadString(QStringLiteral("Fonts"), TdmUtils::PlatformKey(QStringLiteral("Buttons")),
                                     QStringLiteral("Segoe UI 10")));
    mDetails->SetFont(font);
}

// Emptying the cached text is what makes Refresh look up this status again; the other lines are
// repeated from their caches. SetITU and SetIOTA work the same way.
void TfrmQSODetails::SetWAZ(const QString &waz)
{
    Waz = waz;
    WazInfo.Text.clear();
    Refresh();
}

void TfrmQSODetails::SetITU(const QString &itu)
{
    Itu = itu;
    ItuInfo.Text.clear();
    Refresh();
}

void TfrmQSODetails::SetIOTA(const QString &iota)
{
    Iota = iota;
    IotaInfo.Text.clear();
    Refresh();
}

// The club is computed even when the window is hidden, so ClubNr can supply the membership number
// although Refresh then draws nothing.
void TfrmQSODetails::SetClub(int nr, const QString &value)
{
    if (nr < 1 || nr > 5)
        return;
    ClubInfo(nr).Text.clear();
    ComputeClubInfo(value, nr);
    Refresh();
}

void TfrmQSODetails::ClearAll()
{
    if (mDetails)
        mDetails->Clear();
}

// Forgets the station, but not Mode and QsoDate. The cached zone and IOTA lines are left too;
// their setters drop those.
void TfrmQSODetails::ClearStat()
{
    Waz.clear();
    Itu.clear();
    Freq.clear();
    Iota.clear();
    for (int nr = 1; nr <= 5; ++nr) {
        ClubNrField(nr).clear();
        ClubInfo(nr).Text.clear();
    }
}

QString TfrmQSODetails::ClubNr(int nr) const
{
    if (nr < 1 || nr > 5)
        return QString();
    // The cast is needed because ClubNrField returns a writable reference; here the value is only
    // copied.
    return const_cast<TfrmQSODetails *>(this)->ClubNrField(nr);
}

// The number is clamped to a valid slot: 0 gives the first club, 9 the fifth. Callers that must
// ignore a wrong number check it themselves beforehand.
TClubInfo &TfrmQSODetails::ClubInfo(int nr)
{
    TClubInfo *infos[] = {&ClubInfo1, &ClubInfo2, &ClubInfo3, &ClubInfo4, &ClubInfo5};
    return *infos[qBound(1, nr, 5) - 1];
}

QString &TfrmQSODetails::ClubNrField(int nr)
{
    QString *numbers[] = {&ClubNr1, &ClubNr2, &ClubNr3, &ClubNr4, &ClubNr5};
    return *numbers[qBound(1, nr, 5) - 1];
}

// The menu item decides if the QSO window has one; otherwise its RemoteModeActive flag does.
bool TfrmQSODetails::RemoteModeChecked() const
{
    if (!frmNewQSO)
        return false;
    if (auto *item = frmNewQSO->findChild<QAction *>(QStringLiteral("mnuRemoteMode")))
        return item->isChecked();
    return frmNewQSO->RemoteModeActive;
}

void TfrmQSODetails::AddLine(const QString &text, TColor color)
{
    mDetails->AddLine(text, color, clWindow, 0);
}

// Rebuilds the whole memo in the fixed order WAZ, ITU, IOTA, clubs. A line with cached text is
// repeated as it is; one without is computed and cached on the way.
void TfrmQSODetails::Refresh()
{
    if (!isVisible() || !mDetails || RemoteModeChecked())
        return;
    // Holds back painting during the rebuild. Any return added below this line must switch it on
    // again first.
    mDetails->DisableAutoRepaint(true);
    mDetails->Clear();
    if (!WazInfo.Text.isEmpty())
        AddLine(WazInfo.Text, WazInfo.Color);
    else
        AddWazLine();
    if (!ItuInfo.Text.isEmpty())
        AddLine(ItuInfo.Text, ItuInfo.Color);
    else
        AddItuLine();
    if (!IotaInfo.Text.isEmpty()) {
        AddLine(IotaInfo.Text, IotaInfo.Color);
        AddLine(IotaInfo.Name, IotaInfo.Color);
    } else
        AddIotaLines();
    AddClubLines();
    mDetails->DisableAutoRepaint(false);
}

void TfrmQSODetails::AddWazLine()
{
    AddZoneLine(QStringLiteral("WAZ"), Waz, WazInfo);
}

void TfrmQSODetails::AddItuLine()
{
    AddZoneLine(QStringLiteral("ITU"), Itu, ItuInfo);
}

// The keys are built from kind: "ITU" reads ShowITUInfo. When the line is switched off the cache
// stays empty, so the setting is read again at the next refresh.
void TfrmQSODetails::AddZoneLine(const QString &kind, const QString &zone, Twazitu &info)
{
    const QString zones = QStringLiteral("Zones");
    if (!ConfigIni->ReadBool(zones, QStringLiteral("Show") + kind + QStringLiteral("Info"), true))
        return;
    const bool waz = kind == QLatin1String("WAZ");
    const int status = waz ? dmData->GetWAZStatus(zone, Freq) : dmData->GetITUStatus(zone, Freq);
    // Status 1, 2 and 3 take the New, NewBand and QSL colours, so status 2 for "ITU" reads
    // NewBandITU; any other status keeps the window text colour.
    TColor color = clWindowText;
    if (status == 1)
        color = SettingColor(zones, QStringLiteral("New") + kind);
    else if (status == 2)
        color = SettingColor(zones, QStringLiteral("NewBand") + kind);
    else if (status == 3)
        color = SettingColor(zones, QStringLiteral("QSL") + kind);
    info.Text = waz ? dmData->GetWAZStatusText(status) : dmData->GetITUStatusText(status);
    info.Color = color;
    AddLine(info.Text, color);
}

void TfrmQSODetails::AddIotaLines()
{
    // Without a valid IOTA reference nothing is added and the cache stays empty.
    if (!dmUtils->IsIOTAValid(Iota))
        return;
    const int status = dmData->GetIOTAStatus(Iota);
    TColor color = clWindowText;
    if (status == 1)
        color = SettingColor(QStringLiteral("IOTA"), QStringLiteral("NewIOTA"));
    else if (status == 2)
        color = SettingColor(QStringLiteral("IOTA"), QStringLiteral("QSLIOTA"));
    IotaInfo.Text = dmData->GetIOTAStatusText(status);
    IotaInfo.Name = dmData->GetIOTAName(Iota);
    IotaInfo.Color = color;
    AddLine(IotaInfo.Text, color);
    AddLine(IotaInfo.Name, color);
}

// Nothing is computed here: club texts come from SetClub, and a club without text gets no line.
void TfrmQSODetails::AddClubLines()
{
    for (int nr = 1; nr <= 5; ++nr) {
        const TClubInfo &info = ClubInfo(nr);
        if (!info.Text.isEmpty())
            AddLine(info.Text, info.Color);
    }
}

// Looks up the station in the member table of club nr, picks the message for its award status and
// caches it. It can also write a text into a field of the QSO window.
void TfrmQSODetails::ComputeClubInfo(const QString &value, int nr)
{
    if (nr < 1 || nr > 5)
        return;
    const TClub club = dmData->GetClub(nr);
    if (value.isEmpty() || club.Name.isEmpty() || club.ClubFields.isEmpty())
        return;
    TClubInfo &info = ClubInfo(nr);
    info.Text.clear();

    // The table name is made from the number, so club 3 is searched in "club3", by the fields in
    // ClubFields and for the date of the QSO.
    TClubMember member;
    if (!dmSqlRef->GetClubMember(QStringLiteral("club") + QString::number(nr), club.ClubFields, value, QsoDate,
                                 member))
        return;
    // Stored before the check for message texts, so a club that shows and stores nothing still
    // yields its membership number.
    ClubNrField(nr) = member.club_nr;
    if (club.NewInfo.isEmpty() && club.StoreFields.isEmpty())
        return;

    const QString band = dmUtils->BandFromFreq(Freq);
    const QString &from = member.fromdate;
    const QString &to = member.todate;
    QString templ;
    int color = 0;
    // Goes from the narrowest match to the widest and the first hit wins, so the order must stay.
    // If the band and mode test fails but the band test succeeds, NewModeInfo is used; if all
    // fail, NewInfo.
    if (dmSqlQso->ClubQsoExists(nr, member.club_nr, from, to, band, Mode)) {
        templ = club.AlreadyConfirmedInfo;
        color = club.AlreadyColor;
    } else if (dmSqlQso->ClubQsoWorkedBandMode(nr, member.club_nr, from, to, band, Mode)) {
        templ = club.QSLNeededInfo;
        color = club.QSLColor;
    } else if (dmSqlQso->ClubQsoWorkedBand(nr, member.club_nr, from, to, band)) {
        templ = club.NewModeInfo;
        color = club.ModeColor;
    } else if (dmSqlQso->ClubQsoWorked(nr, member.club_nr, from, to)) {
        templ = club.NewBandInfo;
        color = club.BandColor;
    } else {
        templ = club.NewInfo;
        color = club.NewColor;
    }
    info.Text = FillClubPlaceholders(templ, club.Description, club.Name, member.club_nr, member.clubcall);
    info.Color = TColor(color);
    // Independent of the line shown: the store text is added even when the chosen message is
    // empty.
    if (!club.StoreFields.isEmpty() && frmNewQSO)
        frmNewQSO->AddToField(club.StoreFields,
                              FillClubPlaceholders(club.StoreText, club.Description, club.Name, member.club_nr,
                                                   member.clubcall));
}
