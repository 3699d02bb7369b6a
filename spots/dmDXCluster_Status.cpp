// The spotted country against the open log, and the LoTW/eQSL user look-ups
// of the cluster module.
#include "spots/dmDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

// Asks the log from the narrowest question to the widest, and the first hit decides. For a CW spot
// on 20M: confirmed there gives 0, worked there in CW but unconfirmed gives 4, worked on 20M only
// in another mode gives 3, worked only on other bands gives 2, not worked at all gives 1.
void TdmDXCluster::DXCCInfo(quint16 adif, const QString &freq, const QString &mode, QString &statusText,
                            int &statusNumber)
{
    std::lock_guard lock(ModuleLock);
    const bool useLoTW =
        ConfigIni && ConfigIni->ReadBool(QStringLiteral("LoTW"), QStringLiteral("NewQSOLoTW"), false);
    if (adif == 0) {
        statusText = QStringLiteral("Unknown country");
        statusNumber = 0;
        return;
    }
    // Set before any query, so that leaving early without dmSqlStat or dmData still reports 1 with
    // the text as passed.
    statusNumber = 1;
    const QString band = dmUtils ? dmUtils->BandFromFreq(freq) : QString();
    // Kept so that the handler below can restore the caller's text after an error.
    const QString text = statusText;
    try {
        if (trQ->Active())
            trQ->Rollback();
        if (!dmSqlStat || !dmData)
            return;
        const QString db = dmData->LogDatabase;
        const QString nr = QString::number(adif);
        trQ->StartTransaction();
        // Closes the query before and after each use, so the statements can share Q and one
        // transaction. A hit needs a first row whose first field is above 0.
        const auto found = [this](const QString &sql) {
            Q->Close();
            Q->SetSQL(sql);
            if (dmData->DebugLevel > 0)
                ConsoleWriteLine(sql);
            Q->Open();
            const bool hit = !Q->Eof() && Q->Fields(0)->AsInteger() > 0;
            Q->Close();
            return hit;
        };
        // With NewQSOLoTW set, another statement decides what counts as confirmed.
        if (found(useLoTW ? dmSqlStat->ConfirmedInDbSql(db, nr, band, mode)
                          : dmSqlStat->QslConfirmedInDbSql(db, nr, band, mode))) {
            statusText = QStringLiteral("Confirmed country!!");
            statusNumber = 0;
        } else if (found(dmSqlStat->WorkedBandModeInDbSql(db, nr, band, mode))) {
            statusText = QStringLiteral("QSL needed !!");
            statusNumber = 4;
        } else if (found(dmSqlStat->WorkedBandInDbSql(db, nr, band))) {
            statusText = QStringLiteral("New mode country!!");
            statusNumber = 3;
        } else if (found(dmSqlStat->WorkedEntityInDbSql(db, nr))) {
            statusText = QStringLiteral("New band country!!");
            statusNumber = 2;
        } else {
            statusText = QStringLiteral("New country!!");
            statusNumber = 1;
        }
    } catch (const std::exception &e) {
        // The keep-alive ping repairs the connection; the spot goes on as new.
        ConsoleWriteLine(QString::fromUtf8(e.what()));
        statusText = text;
        statusNumber = 1;
    }
    // Reached after success and error alike; the transaction only read and is rolled back.
    CloseQuietly(Q, trQ);
}

bool TdmDXCluster::UsesEQSL(const QString &call)
{
    return dmData && dmData->UseseQSL(call);
}
