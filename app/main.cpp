// Program entry.
#include "app/CommandLine.h"
#include "app/StartWindow.h"
#include "app/Version.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // The version is printed before the application object exists: no window,
    // and no display needed.
    if (HasVersionOption(ProgramArguments(argc, argv))) {
        std::fputs((VersionLine() + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    TfrmStartWindow window;
    window.show();
    return app.exec();
}
