#pragma once
// Statement texts of the change journal and the online-log upload status.
// Only builds text: the caller runs it (the upload module on its own
// connection, the data module on the main one).
#include <QString>
#include <QStringList>
#include <array>

// The online logs of the upload status table, in this order.
inline constexpr std::array<const char *, 4> OnlineLogNames = {"Zorvan", "ClubLog", "HRDLog", "UDPLog"};

// The change triggers on havrik_main, in the order they are dropped.
inline constexpr std::array<const char *, 3> OnlineLogTriggerNames = {"havrik_main_bd", "havrik_main_ai",
                                                                      "havrik_main_bu"};

class TdmSqlUpload
{
public:
    // Journal markers: everything delivered, or one online log delivered.
    static QString AllDoneSql();
    static QString LogDoneSql(const QString &logName);
    static QString FirstAllDoneSql(); // row 1 of a new or emptied journal

    // Reading and trimming the journal.
    static QString LastChangeIdSql();
    static QString DeleteChangesBeforeSql(int id);
    static QString DeleteChangesAfterSql(qint64 id);
    static QString ChangeByIdSql(int id);
    static QString ChangesAfterSql(int id);
    // Adds the bit of the service (index 0 to 3) to the row's delete mark.
    static QString ClearUpdDeletedSql(int id, int service);
    static QString QsoByIdSql(int id);
    // The newest UPDATE row of one QSO (0 when it has none), and the removal
    // of one row: a change that must not go out drops its own row.
    static QString LastUpdateOfQsoSql(int qsoId);
    static QString DeleteChangeSql(qint64 id);

    // Upload positions per online log.
    static QString AddUploadStatusSql(const QString &logName);
    static QString SetAllUploadStatusSql(int id);
    static QString SetUploadStatusSql(const QString &logName, int id);
    static QString UploadStatusSql(const QString &logName);

    // Names enter these unquoted: anything but letters, digits and "_"
    // raises EHavrikError.
    static QString DropTriggerSql(const QString &trigger);
    static QString ClearTableSql(const QString &table);
};

// Its statements are static; the instance keeps its place in the start-up order.
inline TdmSqlUpload *dmSqlUpload = nullptr;
