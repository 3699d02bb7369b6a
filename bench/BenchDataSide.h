// The data side of the program on a temporary configuration folder with an
// SQLite backend: the statement modules, the data, upload and utility
// modules. Benchmarks open their logs on it.
#pragma once

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/UtilsHooks.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlStat.h"
#include "data/dmSqlUserData.h"
#include "qsl/dmLogUpload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Random calls of the generated logs.
inline QString BenchCallOf(int i)
{
    // The last decimal digit of i follows DL, and i / 10 in base 36, padded on the left with A to
    // four places, ends the call: 123 gives 3 and 12 (c), so DL3XAAAC.
    return QStringLiteral("DL%1X%2").arg(i % 10).arg(i / 10, 4, 36, QLatin1Char('A')).toUpper();
}

struct TBenchDataSide
{
    // First member, so destroyed last: the folder goes only after the modules declared below it.
    QTemporaryDir Dir;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    TdmSqlStat Stat;
    TdmSqlQsl Qsl;
    TdmSqlQso Qso;
    TdmSqlImpExp ImpExp;
    TdmSqlUserData UserData;
    std::unique_ptr<TdmData> Dm;
    std::unique_ptr<TdmLogUpload> Upload;
    std::unique_ptr<TdmUtils> Utils;

    TBenchDataSide()
    {
        // Set before HavrikHomeDir() is called and TdmData is made; both variables stay set after
        // this object is gone.
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toLocal8Bit());
        const QString home = HavrikHomeDir();
        QDir().mkpath(home);
        // The name is appended without a separator, so home must end in a slash.
        QFile login(home + QStringLiteral("havrik_login.cfg"));
        if (!login.open(QIODevice::WriteOnly))
            std::abort();
        login.write("[Login]\nBackend=sqlite\n");
        login.close();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        Upload = std::make_unique<TdmLogUpload>();
        dmLogUpload = Upload.get();
        Utils = std::make_unique<TdmUtils>();
        dmUtils = Utils.get();
        InstallDataHooks(dmUtils);
    }
    ~TBenchDataSide()
    {
        // Modules go in the reverse order of their making; the global pointers own nothing and are
        // cleared so that none is left dangling.
        Utils.reset();
        dmUtils = nullptr;
        dmLogUpload = nullptr;
        Upload.reset();
        Dm.reset();
    }
};
