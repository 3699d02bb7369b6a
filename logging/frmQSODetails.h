// The "Details" window beside the QSO window: what the current station means
// for the zone, IOTA and club awards, as coloured lines, and the station's
// club membership numbers that the save stores with the QSO.
#pragma once

#include "spots/colorMemo.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmQSODetails;
}

// A cached status line; an empty Text means not computed yet.
struct Twazitu
{
    QString Text;
    TColor Color = clWindowText;
};

struct Tiota
{
    QString Text;
    TColor Color = clWindowText;
    QString Name;
};

struct TClubInfo
{
    QString Text;
    TColor Color = clWindowText;
};

class TfrmQSODetails : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmQSODetails(QWidget *owner = nullptr);
    ~TfrmQSODetails() override;
    Ui::TfrmQSODetails *Form() const { return ui.get(); }

    void SetWAZ(const QString &waz);
    void SetITU(const QString &itu);
    void SetIOTA(const QString &iota);
    // nr 1 .. 5; the value the club's MainFields names.
    void SetClub(int nr, const QString &value);
    void SetClub1(const QString &value) { SetClub(1, value); }
    void SetClub2(const QString &value) { SetClub(2, value); }
    void SetClub3(const QString &value) { SetClub(3, value); }
    void SetClub4(const QString &value) { SetClub(4, value); }
    void SetClub5(const QString &value) { SetClub(5, value); }
    void ClearAll();
    void ClearStat();
    void LoadFonts();
    void Refresh();
    void ComputeClubInfo(const QString &value, int nr);
    QString ClubNr(int nr) const;
    // The memo of the current show; null while the window was never shown.
    TcolorMemo *Memo() const { return mDetails; }

    QString Waz, Itu, Freq, Iota, Mode, QsoDate;
    QString ClubNr1, ClubNr2, ClubNr3, ClubNr4, ClubNr5;

    // Status caches, kept for the whole run.
    Twazitu WazInfo, ItuInfo;
    Tiota IotaInfo;
    TClubInfo ClubInfo1, ClubInfo2, ClubInfo3, ClubInfo4, ClubInfo5;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void AddWazLine();
    void AddItuLine();
    // kind "WAZ" or "ITU": the [Zones] keys and the status of that zone.
    void AddZoneLine(const QString &kind, const QString &zone, Twazitu &info);
    void AddIotaLines();
    void AddClubLines();
    void AddLine(const QString &text, TColor color);
    bool RemoteModeChecked() const;
    TClubInfo &ClubInfo(int nr);
    QString &ClubNrField(int nr);
    TcolorMemo *mDetails = nullptr;
    std::unique_ptr<Ui::TfrmQSODetails> ui;
};

// "%l" long name, "%s" name, "%n" club number, "%c" club call; every
// occurrence, in any case.
QString FillClubPlaceholders(const QString &text, const QString &longName, const QString &name,
                             const QString &clubNr, const QString &clubCall);

inline TfrmQSODetails *frmQSODetails = nullptr;
