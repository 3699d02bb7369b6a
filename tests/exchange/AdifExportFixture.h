#pragma once
// The ADIF export on an open log of either engine, beside the import: QSOs
// put in with SQL, the export window run as the log window runs it, boxes
// answered by script, the clock fixed at 2025-11-30 08:07:06 UTC.
#include "exchange/ExportColumns.h"
#include "exchange/frmExportProgress.h"
#include "tests/exchange/AdifImportFixture.h"

#include <QMap>

#include <functional>

class TAdifExportTest : public TAdifImportTest
{
protected:
    void SetUp() override
    {
        TAdifImportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TdmUtils::NowUtc = [] { return QDateTime(QDate(2025, 11, 30), QTime(8, 7, 6), Qt::UTC); };
        Quiet([&] { Utils->LoadModeConversionFiles(true); });
        for (const auto &e : {std::pair{230, "DL"}, {291, "K"}, {503, "OK"}})
            if (Rows(QStringLiteral("SELECT adif FROM dxcc_id WHERE adif = %1").arg(e.first)).isEmpty())
                Exec(QStringLiteral("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (%1, '%2', '%2')")
                         .arg(e.first)
                         .arg(QLatin1String(e.second)));
        // The prefix-to-number table of the entities above.
        if (Rows(QStringLiteral("SELECT adif FROM ") + CommonTableName(QStringLiteral("dxcc_ref")) +
                 QStringLiteral(" WHERE pref = 'DL'"))
                .isEmpty())
            Exec(dmSqlImpExp->InsertDxccRefSql(QStringLiteral("DL"), QStringLiteral("Germany"), QStringLiteral("EU"),
                                               QStringLiteral("-1"), QStringLiteral("51.00N"), QStringLiteral("10.00E"),
                                               QStringLiteral("28"), QStringLiteral("14"), 230));
        Quiet([&] { Dxcc->LoadDXCCRefArray(); });
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("XX9XX"));
    }
    void TearDown() override
    {
        TdmUtils::NowUtc = nullptr;
        Window.reset();
        Boxes.reset();
        TAdifImportTest::TearDown();
    }

    // One QSO: DL1ABC on 2025-01-05 at 13:45, CW on 14.025 MHz, with the
    // given columns on top.
    void AddQso(const QMap<QString, QString> &columns = {})
    {
        QMap<QString, QString> all{{QStringLiteral("qsodate"), QStringLiteral("2025-01-05")},
                                   {QStringLiteral("time_on"), QStringLiteral("13:45")},
                                   {QStringLiteral("callsign"), QStringLiteral("DL1ABC")},
                                   {QStringLiteral("freq"), QStringLiteral("14.025")},
                                   {QStringLiteral("mode"), QStringLiteral("CW")},
                                   {QStringLiteral("band"), QStringLiteral("20M")},
                                   {QStringLiteral("adif"), QStringLiteral("230")}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            all[it.key()] = it.value();
        QStringList values;
        for (const QString &v : all)
            values << QuoteSqlString(v);
        Exec(QStringLiteral("INSERT INTO havrik_main (") + all.keys().join(QLatin1Char(',')) +
             QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
    }

    void SetColumns(std::initializer_list<std::pair<const char *, bool>> keys)
    {
        for (const auto &[key, on] : keys)
            ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(key), on);
    }
    void AllColumns()
    {
        for (const TExportColumnDef &def : ExportColumnDefs)
            ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(def.Key), true);
    }

    QString Target(const QString &name = QStringLiteral("export.adi")) const { return Home.filePath(name); }

    // Runs the export job into path as the log window's menu does, without
    // the second's wait; the boxes are recorded into Boxes.
    // prepare sets what else the caller sets (the backup's fields).
    void RunExport(const QString &path, int type = 0, const std::function<void(TfrmExportProgress &)> &prepare = {})
    {
        // The old recorder goes first: it puts back what it replaced.
        Window.reset();
        Boxes.reset();
        Boxes = std::make_unique<TMessageDlgRecorder>();
        Window = std::make_unique<TfrmExportProgress>();
        Window->FileName = path;
        Window->ExportType = type;
        if (prepare)
            prepare(*Window);
        Window->show();
        Quiet([&] { RunGuarded(Window.get(), [&] { Window->tmrExportTimer(); }); });
    }
    // The log window's list on sql, filtered as the filter dialog leaves it.
    void FilterList(const QString &sql)
    {
        TSQLQuery *list = Dm->qHAVRIK;
        list->Close();
        Dm->trHAVRIK->Rollback();
        list->SetSQL(sql);
        Dm->trHAVRIK->StartTransaction();
        list->Open();
        Dm->IsFilter = true;
    }
    QString ReadFile(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The exported text after the header.
    QString Records(const QString &path) const
    {
        const QString text = ReadFile(path);
        const qsizetype eoh = text.indexOf(QStringLiteral("<EOH>\r\n"));
        return eoh < 0 ? QString() : text.mid(eoh + 7);
    }
    QString ExportRecords()
    {
        RunExport(Target());
        return Records(Target());
    }

    std::unique_ptr<TMessageDlgRecorder> Boxes;
    std::unique_ptr<TfrmExportProgress> Window;
};
