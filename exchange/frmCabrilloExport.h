#pragma once
// The Cabrillo export window: the log window's filtered QSO list as a
// Cabrillo 3.0 contest log with the station's header, fixed-width QSO
// lines laid out by the user's column choice, a reject file of the QSOs
// left out with their reasons and statistics of the valid ones. The
// layout and the other choices go to and from template files.
#include "exchange/ContestExportCommon.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QFileDialog;
class QLineEdit;

namespace Ui {
class TfrmCabrilloExport;
}

class TfrmCabrilloExport : public TContestExportDialog
{
    Q_OBJECT

public:
    explicit TfrmCabrilloExport(QWidget *owner = nullptr);
    ~TfrmCabrilloExport() override;
    Ui::TfrmCabrilloExport *Form() const { return ui.get(); }

    void FormCreate();
    void FormShow() override;
    void FormClose() override;
    void btnCabBrowseClick();
    void btnCabFrmFltClick();
    void btnCabHelpClick();
    void btnResultFileClick();
    void lblCabErrorClick();
    void cmbCabContestNameChange();
    void cmbCabContestNameExit();
    void edtCabCountCExit();
    void btnCabExportClick();
    void btCabSaveClick();
    void btCabLoadClick();
    // Before an export: whether the log window's filter is active and
    // which of the station's contest info fields are still empty.
    void ShowExportNeeds();

    // The 33 exchange fields of the four exchange lists; index 0 is none.
    static const QStringList &CabrilloExchangeFields();
    static QString CabrilloMode(const QString &mode);
    // The frequency field of a band at or above 50 MHz; empty for a band
    // the log cannot send (the WARC bands among them).
    static QString CabrilloBand(const QString &band);
    static QString PowerCategory(int index);
    // "1" for a text that is no whole number or is 0; else the text.
    static QString CheckWidth(const QString &text);

    // The reject file of the last export: "CabrilloReject.log" in the
    // folder "tmp" of the configuration folder.
    QString GetRejectFileName() const;
    void SaveSettings();
    void SaveTemplate(const QString &path);
    void LoadTemplate(const QString &path);
    // The ADIF number of the entity whose QSOs are counted (0: none).
    int CountryToCount() const { return FCountryToCount; }

    QFileDialog *dlgCabSave = nullptr;
    QFileDialog *dlgCabOpen = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Per continent the QSO count and the prefixes seen; "Locator" keeps
    // the distinct squares instead.
    struct TEachContinent
    {
        QString Name;
        QString List;
        int Count = 0;
    };
    // The layout of the QSO lines as the controls hold it at export time.
    struct TLayout
    {
        int CallWidth = 13;
        bool SentRst = true, RcvdRst = true;
        int SentRstWidth = 3, RcvdRstWidth = 3;
        int SentEx[2] = {0, 0}, SentExWidth[2] = {6, 6};
        int RcvdEx[2] = {0, 0}, RcvdExWidth[2] = {6, 6};
        QString TxCount;
    };
    // What the pass collected, for the header and the statistics.
    struct TPass
    {
        QStringList Operators;
        QStringList Prefixes;
        QStringList Lines;
        QString BandCategory, ModeCategory;
        int RowCount = 0;
        int Valid = 0;
        int Counted = 0;
    };
    struct TStation
    {
        QString Call, Locator, Name, Address, PostalCode, City, Email, Club, Country;
    };

    template <typename Store> void ReadKeys(const Store &store);
    template <typename Store> void WriteKeys(Store &store) const;
    TLayout Layout() const;
    TStation ReadStation(const QDate &date) const;
    // The contest info fields the header needs that are empty.
    static QStringList MissingContestInfo(const TStation &station);
    void ExportPass(TPass &pass, const TStation &station, const TLayout &layout, const QDate &date);
    QString QsoLine(const TLayout &layout, const TStation &station, const QString &workedCall) const;
    QString FieldText(const QString &field, bool sent, const TStation &station) const;
    QStringList HeaderLines(const TPass &pass, const TStation &station) const;
    void ShowStatistics(const TPass &pass, const TLayout &layout);
    void ShowCountedPrefix();
    void ConnectWidthExit(QLineEdit *edit);

    std::unique_ptr<Ui::TfrmCabrilloExport> ui;
    std::array<TEachContinent, 7> EachContinent;
    int FCountryToCount = 0;
    QString FSaveFileName;
};
