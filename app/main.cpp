// Program entry.
#include "app/CommandLine.h"
#include "app/StartWindow.h"
#include "core/DebugLog.h"
#include "core/Version.h"
#include "data/dmData.h"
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
        auto data = std::make_unique<TdmData>(app.arguments());
        auto upload = std::make_unique<TdmLogUpload>();
        dmLogUpload = upload.get();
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
