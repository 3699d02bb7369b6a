// Program entry.
#include "app/CommandLine.h"
#include "app/StartWindow.h"
#include "core/DebugLog.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/UtilsHooks.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlStat.h"
#include "qsl/dmLogUpload.h"
#include "spots/dmDXCluster.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // The version is printed before the application object exists: no window,
    // and no display needed.
    if (HasVersionOption(ProgramArguments(argc, argv))) {
        std::fputs((VersionLine() + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }

    DebugLogStart();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TfrmStartWindow window;
        // Creation order matters: each module uses only what exists before it.
        auto sqlQsl = std::make_unique<TdmSqlQsl>();
        dmSqlQsl = sqlQsl.get();
        auto sqlRef = std::make_unique<TdmSqlRef>();
        dmSqlRef = sqlRef.get();
        auto sqlImpExp = std::make_unique<TdmSqlImpExp>();
        dmSqlImpExp = sqlImpExp.get();
        auto sqlStat = std::make_unique<TdmSqlStat>();
        dmSqlStat = sqlStat.get();
        auto sqlQso = std::make_unique<TdmSqlQso>();
        dmSqlQso = sqlQso.get();
        auto sqlSchema = std::make_unique<TdmSqlSchema>();
        dmSqlSchema = sqlSchema.get();
        auto data = std::make_unique<TdmData>(app.arguments());
        auto upload = std::make_unique<TdmLogUpload>();
        dmLogUpload = upload.get();
        auto utils = std::make_unique<TdmUtils>();
        dmUtils = utils.get();
        InstallDataHooks(dmUtils);
        dmUtils->LoadModeConversionFiles(true);
        dmUtils->HomeFolder = [] { return dmData->HomeDir; };
        dmUtils->ZipCodeFolder = [] { return dmData->ZipCodeDir; };
        dmUtils->OpenLogDatabaseName = [] { return dmData->LogDatabase; };
        dmUtils->OpenLogName = [] {
            const int nr = dmData->GetCurrentLogNr();
            return nr > 0 ? dmData->GetLogName(nr) : QString();
        };
        dmUtils->HookThemeChange();
        auto dxcc = std::make_unique<TdmDXCC>();
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        // Job 1 of the job window: for now the country tables on their own.
        TdmData::RunImportJob = [](int job, const QString &, const QString &dir, const QString &) {
            if (job == 1)
                ImportReferenceTables(dir);
        };
        auto cluster = std::make_unique<TdmDXCluster>();
        dmDXCluster = cluster.get();
        window.show();
        rc = app.exec();
        dmDXCluster = nullptr;
        dmLogUpload = nullptr;
    }
    DebugLogEnd();
    return rc;
}
