#pragma once
// The EDI export window: the log window's filtered QSOs of one VHF contest
// band as a REG1TEST file, each QSO scored by its distance, with new
// squares, new countries, duplicates and the claimed score.
#include "exchange/ContestExportCommon.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;

namespace Ui {
class TfrmEDIExport;
}

class TfrmEDIExport : public TContestExportDialog
{
    Q_OBJECT

public:
    explicit TfrmEDIExport(QWidget *owner = nullptr);
    ~TfrmEDIExport() override;
    Ui::TfrmEDIExport *Form() const { return ui.get(); }

    void FormShow() override;
    void FormClose() override;
    void btnBrowseClick();
    void btnResultFileClick();
    void btnExportClick();

    void SaveSettings();
    // The REG1TEST mode code; modes named in "Digital Modes" count as data.
    QString EdiModeCode(const QString &mode) const;
    // The band of a VHF or microwave band; empty for any other band.
    static QString EdiBandName(const QString &band);

    QFileDialog *dlgSave = nullptr;

private:
    struct TStation
    {
        QString Call, Locator, Name, Address, ZipCity, Email, Club, Country;
    };
    // What the pass collected, for the header.
    struct TPass
    {
        QStringList Records, Squares, Prefixes, Calls, Operators;
        int Processed = 0, Written = 0;
        qint64 Points = 0, Longest = 0;
        QString LongestCall, LongestLocator;
        QString FirstDate, LastDate;
    };

    TStation ReadStation(const QDate &date) const;
    void ExportPass(TPass &pass, const TStation &station, const QDate &date);
    QStringList FileLines(const TPass &pass, const TStation &station, const QString &band) const;

    std::unique_ptr<Ui::TfrmEDIExport> ui;
};
