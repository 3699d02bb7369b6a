// Program entry.
#include "app/CommandLine.h"
#include "app/InstanceLock.h"
#include "app/ProgramInstances.h"
#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/Version.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "logging/frmSplash.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // Numbers, dates and times are read and written the same way whatever
    // the computer's regional settings say, for the whole run.
    QLocale::setDefault(QLocale::c());

    const QStringList arguments = ProgramArguments(argc, argv);
    const bool version = HasVersionOption(arguments);
    const bool help = HasHelpOption(arguments);
    // Before the first file of the run is made in the configuration folder.
    if ((!version && !help) || HasDebugOption(arguments))
        MakeHomeDirPrivate();
    // Taken before the console log is redirected, so a refused copy does
    // not empty the console log of the running one.
    std::unique_ptr<TInstanceLock> lock;
    if (!version && !help) {
        lock = std::make_unique<TInstanceLock>(HavrikHomeDir());
        if (lock->HeldByOther()) {
            QApplication app(argc, argv);
            CheckSingleCopy(*lock);
            return 1;
        }
    }
    // A program of this kind has no console of its own; here the output
    // stays where it was started unless --debug asks for the console log.
    if (HasDebugOption(arguments)) {
        RedirectStandardOutput(HavrikHomeDir() + QStringLiteral("havrik-console.log"));
    }
    if (version || help) {
        QString text = VersionLine() + QLatin1Char('\n');
        if (!version)
            text += HelpText();
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }

    DebugLogStart();
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RunStartupGuarded([&app] {
            auto splash = std::make_unique<TfrmSplash>();
            splash->show();
            for (int i = 0; i < 2; ++i) {
                splash->repaint();
                QApplication::processEvents();
            }
            TProgramInstances instances(app.arguments());
            splash->repaint();
            QApplication::processEvents();
            splash->close();
            splash.reset();
            frmNewQSO->show();
            // A sign for the install checks, which run without a display.
            if (dmData && dmData->DebugLevel > 0)
                ConsoleWriteLine(QStringLiteral("QSO window shown"));
            return app.exec();
        });
    }
    DebugLogEnd();
    return rc;
}
