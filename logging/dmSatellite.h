// The satellite and propagation-mode lists of the combo boxes, the ADIF
// satellite mode of a QSO's frequencies, and the "Heard" report to the
// AMSAT satellite status form.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;

class TdmSatellite : public QObject
{
public:
    // Loads both lists and fills the QSO window's combos through its hook.
    explicit TdmSatellite(QObject *owner = nullptr);
    ~TdmSatellite() override;

    void DataModuleCreate();
    void DataModuleDestroy();

    // Empty the list, then read the file when it exists (also after the
    // reference-data import has replaced it).
    void LoadSatellites();
    void LoadPropModes();

    // An empty, selected item followed by every line of the list.
    void SetListOfSatellites(QComboBox *combo) const;
    void SetListOfPropModes(QComboBox *combo) const;
    // Selects the first item whose short name is the text; no match keeps
    // the current selection.
    static void SetSatellite(QComboBox *combo, const QString &shortName);
    static void SetPropMode(QComboBox *combo, const QString &shortName);

    // The text before the first "|" (empty for a line without one).
    static QString GetSatShortName(const QString &line);
    static QString GetPropShortName(const QString &line);
    // The first propagation-mode line that begins with the code; empty for
    // none or an empty code.
    QString GetPropModeLine(const QString &code) const;

    // Letter of the satellite band of a frequency text in MHz, or empty.
    static QString BandToSatLetter(const QString &freq);
    // Uplink letter then downlink letter ("UV"), or empty unless both exist.
    static QString GetSatMode(const QString &txFreq, const QString &rxFreq);

    // Sends a "Heard" report in a worker thread; nothing for an empty
    // satellite, failures are ignored.
    void SendSatStatusReport(const QString &date, const QString &time, const QString &satellite,
                             const QString &txFreq, const QString &rxFreq, const QString &mode) const;

    // Parts of the report, for the report itself and its tests.
    static QString SatLetterOfBand(const QString &band);
    static QString SatPeriod(int minute);
    // The status form's identifier of a satellite for the bands and mode used.
    static QString SatReportName(const QString &name, const QString &rxBand, const QString &txBand,
                                 const QString &mode);
    // The request URL, or empty when nothing is to be sent.
    QString SatStatusReportUrl(const QString &date, const QString &time, const QString &satellite,
                               const QString &txFreq, const QString &rxFreq, const QString &mode) const;

    // Files in the per-user folder.
    static QString SatelliteFile();
    static QString PropModeFile();

    const QStringList &Satellites() const { return SatelliteLines; }
    const QStringList &PropModes() const { return PropModeLines; }

private:
    QStringList SatelliteLines;
    QStringList PropModeLines;
};

inline TdmSatellite *dmSatellite = nullptr;
