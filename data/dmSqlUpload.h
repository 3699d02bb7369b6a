#pragma once
// Statement texts of the change journal and the online-log upload status.
#include <QString>
#include <QStringList>
#include <array>

// The online logs of the upload status table, in this order.
inline constexpr std::array<const char *, 4> OnlineLogNames = {"Zorvan", "ClubLog", "HRDLog", "UDPLog"};

class TdmSqlUpload
{
public:
    static QString FirstAllDoneSql();
    static QString AddUploadStatusSql(const QString &logName);
};
