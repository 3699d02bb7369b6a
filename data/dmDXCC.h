#pragma once
// The windows' face of DXCC resolution: lookups through the DXCC service,
// worked and confirmed entity counts, and the load of the log's entity
// reference rows into the service.
#include <QDate>
#include <QObject>
#include <QString>

class TSQLQuery;
class TSQLTransaction;
class TDataSetModel;

class TdmDXCC : public QObject
{
    Q_OBJECT
public:
    explicit TdmDXCC(QObject *owner = nullptr);
    ~TdmDXCC() override;

    void DataModuleCreate();
    void DataModuleDestroy();

    quint16 IdCountry(const QString &call, const QDate &date, QString &prefix, QString &cont, QString &country,
                      QString &waz, QString &offset, QString &itu, QString &lat, QString &longit);
    quint16 IdCountry(const QString &call, const QString &state, const QDate &date, QString &prefix, QString &cont,
                      QString &country, QString &waz, QString &offset, QString &itu, QString &lat, QString &longit);
    quint16 IdCountryShort(const QString &call, const QDate &date, QString &prefix, QString &country);
    QString PfxFromCall(const QString &call, const QDate &date);
    QString CountryFromCall(const QString &call, const QDate &date);
    QString PfxFromAdif(int adif);
    int AdifFromPfx(const QString &prefix);
    bool IsIgnoredSuffix(const QString &suffix);
    bool IsAmbiguousCall(const QString &call);
    bool IsKnownPrefix(const QString &text, const QDate &date);
    QString NotDeletedCondition();

    int DXCCCount();
    int DXCCCmfCount();
    // The condition DXCCCmfCount counts under.
    QString DXCCCmfCondition() const;
    void DXCCInfo(int adif, const QString &freq, const QString &mode, QString &text, int &flag);

    void LoadDXCCRefArray();
    // Reloads the "dxcc_data" files; a damaged file keeps the set in use
    // and, like every missing one, is named in a box.
    void ReloadDXCCTables();
    // One box naming every file that could not be used, after a load.
    void ReportCountryFileProblems(const QStringList &problems);

    TSQLQuery *qDXCCRef, *qValid, *qDeleted;
    TSQLTransaction *trDXCCRef, *trValid, *trDeleted;
    TDataSetModel *dsrValid, *dsrDeleted;
};

extern TdmDXCC *dmDXCC;

// The country tables of a folder of reference files into the log's dxcc_ref
// and the "dxcc_data" files; the job window runs it as its first job.
// progress: a step's caption, shown by the caller.
// The lines of a reference file without their line ends; raises when it
// cannot be read.
QStringList ReadReferenceFileLines(const QString &file);

void ImportReferenceTables(const QString &sourceDir, const std::function<void(const QString &)> &progress = {});
