// Every window and dialog of the program fits a 1366x768 screen, frame and
// title bar included, at the size it opens with in a fresh configuration.
// The sources are scanned for window classes, so a new window that is not in
// the table fails until it is.
#include "app/ProgramInstances.h"
#include "core/MyIni.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/SkimmerList.h"
#include "tests/app/OpenFirstLog.h"
#include "tests/support/ChildMain.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TempConfigDir.h"

#include "contest/frmContest.h"
#include "contest/frmContestFilter.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "contest/frmxfldigi.h"
#include "core/HelpViewer.h"
#include "data/frmBackupProgress.h"
#include "data/frmCopyToSqlite.h"
#include "data/frmDBConnect.h"
#include "data/frmDbError.h"
#include "data/frmDbSqlSel.h"
#include "data/frmNewLog.h"
#include "data/frmProgress.h"
#include "data/frmRestoreLog.h"
#include "data/frmSQLConsole.h"
#include "data/frmWorking.h"
#include "exchange/frmAdifImport.h"
#include "exchange/frmCabrilloExport.h"
#include "exchange/frmEDIExport.h"
#include "exchange/frmExportPref.h"
#include "exchange/frmExportProgress.h"
#include "exchange/frmSOTAExport.h"
#include "logging/EQslCardViewer.h"
#include "logging/frmAbout.h"
#include "logging/frmCallbook.h"
#include "logging/frmChangeLocator.h"
#include "logging/frmChangeOperator.h"
#include "logging/frmChangelog.h"
#include "logging/frmCommentToCall.h"
#include "logging/frmDatabaseUpdate.h"
#include "logging/frmFilter.h"
#include "logging/frmGroupEdit.h"
#include "logging/frmMain.h"
#include "logging/frmMarkQSL.h"
#include "logging/frmMonWsjtx.h"
#include "logging/frmNewQSO.h"
#include "logging/frmNewVersion.h"
#include "logging/frmQSODetails.h"
#include "logging/frmQTHProfiles.h"
#include "logging/frmReminder.h"
#include "logging/frmSearch.h"
#include "logging/frmSelectDXCC.h"
#include "logging/frmSmallDialogs.h"
#include "logging/frmSort.h"
#include "logging/frmSplash.h"
#include "platform/ui/InputQuery.h"
#include "platform/ui/PlaceholderWindow.h"
#include "preferences/frmBandMapWatch.h"
#include "preferences/frmClubSettings.h"
#include "preferences/frmConfigStorage.h"
#include "preferences/frmLoadClub.h"
#include "preferences/frmPreferences.h"
#include "qsl/frmCallAttachment.h"
#include "qsl/frmEditDetails.h"
#include "qsl/frmExLabelPrint.h"
#include "qsl/frmImportLoTWWeb.h"
#include "qsl/frmImportProgress.h"
#include "qsl/frmLoTWExport.h"
#include "qsl/frmLogUploadStatus.h"
#include "qsl/frmQSLExpPref.h"
#include "qsl/frmQSLMgr.h"
#include "qsl/frmQSLViewer.h"
#include "qsl/frmRebuildMembStat.h"
#include "qsl/frmeQSLDownload.h"
#include "qsl/frmeQSLUpload.h"
#include "spots/BandMapWindowsLayout.h"
#include "spots/frmBandMap.h"
#include "spots/frmBandMapFilter.h"
#include "spots/frmBandMapGfx.h"
#include "spots/frmBandMapGfxFilter.h"
#include "spots/frmCallAlert.h"
#include "spots/frmDXCluster.h"
#include "spots/frmDXClusterList.h"
#include "spots/frmGrayline.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmPropagation.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnFilter.h"
#include "spots/frmRbnMonitor.h"
#include "spots/frmRbnSources.h"
#include "spots/frmSendSpot.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "station/frmChangeFreq.h"
#include "station/frmDefaultFreq.h"
#include "station/frmEnterFreq.h"
#include "station/frmFreq.h"
#include "station/frmKeyTexts.h"
#include "station/frmNewQSODefValues.h"
#include "station/frmRadioMemories.h"
#include "station/frmRotControl.h"
#include "station/frmSplitSettings.h"
#include "station/frmTRXControl.h"
#include "statistics/frmBigSquareStat.h"
#include "statistics/frmDOKStat.h"
#include "statistics/frmDXCCStat.h"
#include "statistics/frmGraphStat.h"
#include "statistics/frmIOTAStat.h"
#include "statistics/frmShowStations.h"
#include "statistics/frmWAZITUStat.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr QSize cScreen(1366, 768);
// The offscreen platform draws no title bar: a window manager's is allowed for.
constexpr int cTitleBar = 30;

struct TWindowCase
{
    const char *Class;
    // The window as the program opens it; owned is set when the test frees it.
    std::function<QWidget *(QWidget *owner, bool &owned)> Open;
};

#define GLOBAL(cls, global) TWindowCase{#cls, [](QWidget *, bool &owned) -> QWidget * { owned = false; return global; }}
#define OWNED(cls) TWindowCase{#cls, [](QWidget *owner, bool &owned) -> QWidget * { owned = true; return new cls(owner); }}

std::vector<TWindowCase> WindowCases()
{
    return {
        // contest/
        GLOBAL(TfrmContest, frmContest),
        OWNED(TfrmContestFilter),
        GLOBAL(TfrmSCP, frmSCP),
        GLOBAL(TfrmWorkedGrids, frmWorkedGrids),
        GLOBAL(Tfrmxfldigi, frmxfldigi),
        // core/
        OWNED(THelpViewer),
        // data/
        OWNED(TfrmBackupProgress),
        OWNED(TfrmCopyToSqlite),
        OWNED(TfrmDBConnect),
        OWNED(TfrmDbError),
        OWNED(TfrmDbSqlSel),
        OWNED(TfrmNewLog),
        GLOBAL(TfrmProgress, frmProgress),
        OWNED(TfrmRestoreLog),
        OWNED(TfrmSQLConsole),
        OWNED(TfrmWorking),
        // exchange/
        OWNED(TfrmAdifImport),
        OWNED(TfrmCabrilloExport),
        OWNED(TfrmEDIExport),
        OWNED(TfrmExportPref),
        OWNED(TfrmExportProgress),
        OWNED(TfrmSOTAExport),
        // logging/
        OWNED(TfrmAbout),
        GLOBAL(TfrmCallbook, frmCallbook),
        OWNED(TfrmChangeLocator),
        OWNED(TfrmChangeOperator),
        OWNED(TfrmChangelog),
        OWNED(TfrmCommentToCall),
        OWNED(TfrmFindCommentToCall),
        OWNED(TfrmNewCommentToCall),
        OWNED(TfrmDatabaseUpdate),
        OWNED(TfrmFilter),
        OWNED(TfrmGroupEdit),
        GLOBAL(TfrmMain, frmMain),
        OWNED(TfrmMarkQSL),
        OWNED(TfrmMonWsjtx),
        GLOBAL(TfrmNewQSO, frmNewQSO),
        OWNED(TfrmNewVersion),
        GLOBAL(TfrmQSODetails, frmQSODetails),
        OWNED(TfrmNewQTHProfile),
        OWNED(TfrmQTHProfiles),
        GLOBAL(TfrmReminder, frmReminder),
        OWNED(TfrmSearch),
        OWNED(TfrmSelectDXCC),
        OWNED(TfrmRefCall),
        OWNED(TfrmLongNote),
        OWNED(TfrmSort),
        OWNED(TfrmSplash),
        // platform/ui/
        TWindowCase{"TPlaceholderWindow", [](QWidget *owner, bool &owned) -> QWidget * {
                        owned = true;
                        return new TPlaceholderWindow(QStringLiteral("frmPlaceholder"), QStringLiteral("Tool"), owner);
                    }},
        // preferences/
        OWNED(TfrmBandMapWatch),
        OWNED(TfrmClubSettings),
        OWNED(TfrmConfigStorage),
        OWNED(TfrmLoadClub),
        OWNED(TfrmPreferences),
        // qsl/
        OWNED(TfrmCallAttachment),
        OWNED(TfrmEditDetails),
        OWNED(TfrmExLabelPrint),
        OWNED(TfrmImportLoTWWeb),
        OWNED(TfrmImportProgress),
        OWNED(TfrmLoTWExport),
        GLOBAL(TfrmLogUploadStatus, frmLogUploadStatus),
        OWNED(TfrmQSLExpPref),
        OWNED(TfrmQSLMgr),
        OWNED(TfrmQSLViewer),
        OWNED(TfrmRebuildMembStat),
        OWNED(TfrmeQSLDownload),
        OWNED(TfrmeQSLUpload),
        // spots/
        GLOBAL(TfrmBandMap, frmBandMap),
        OWNED(TfrmBandMapFilter),
        TWindowCase{"TfrmBandMapGfx", [](QWidget *, bool &owned) -> QWidget * {
                        owned = true;
                        return TfrmBandMapGfx::CreateForChoice(AutoChoice());
                    }},
        OWNED(TfrmBandMapGfxFilter),
        OWNED(TfrmCallAlert),
        OWNED(TfrmNewCallAlert),
        GLOBAL(TfrmDXCluster, frmDXCluster),
        OWNED(TfrmDXClusterList),
        OWNED(TfrmNewDXCluster),
        GLOBAL(TfrmGrayline, frmGrayline),
        GLOBAL(TfrmPropDK0WCY, frmPropDK0WCY),
        GLOBAL(TfrmPropagation, frmPropagation),
        GLOBAL(TfrmRbnControl, frmRbnControl),
        OWNED(TfrmRbnFilter),
        GLOBAL(TfrmRbnMonitor, frmRbnMonitor),
        OWNED(TfrmRbnSourceEdit),
        OWNED(TfrmRbnSources),
        OWNED(TfrmSendSpot),
        OWNED(TfrmUserString),
        // station/
        GLOBAL(TfrmCWKeys, frmCWKeys),
        GLOBAL(TfrmCWType, frmCWType),
        OWNED(TfrmChangeFreq),
        OWNED(TfrmDefaultFreq),
        OWNED(TfrmEnterFreq),
        OWNED(TfrmFreq),
        OWNED(TfrmKeyTexts),
        OWNED(TfrmNewQSODefValues),
        OWNED(TfrmAddRadioMemory),
        OWNED(TfrmRadioMemories),
        GLOBAL(TfrmRotControl, frmRotControl),
        OWNED(TfrmSplitSettings),
        GLOBAL(TfrmTRXControl, frmTRXControl),
        // statistics/
        OWNED(TfrmBigSquareStat),
        OWNED(TfrmCountyStat),
        OWNED(TfrmDOKStat),
        OWNED(TfrmDXCCStat),
        OWNED(TfrmGraphStat),
        OWNED(TfrmIOTAStat),
        OWNED(TfrmShowStations),
        OWNED(TfrmWAZITUStat),
    };
}

// Windows the program builds of Qt's classes, with content that can be large.
std::vector<TWindowCase> BuiltWindowCases()
{
    return {
        TWindowCase{"eQSL card viewer", [](QWidget *owner, bool &owned) -> QWidget * {
                        owned = true;
                        auto *viewer = new QDialog(owner);
                        QPixmap card(2000, 1500);
                        card.fill(Qt::white);
                        FillEQslCardViewer(*viewer, QStringLiteral("DL1ABC"), card);
                        return viewer;
                    }},
    };
}

// The boxes of platform/ui, which show Qt's own dialog classes, each with
// the longest text the program gives it.
struct TBoxCase
{
    const char *Name;
    std::function<void()> Run; // shows the box and waits in it
};

std::vector<TBoxCase> BoxCases()
{
    return {
        {"MessageDlg", [] { frmNewQSO->WarnStationCallMissing(); }},
        {"InputQuery", [] {
             QString value = QStringLiteral("OK1ABC");
             InputQuery(QStringLiteral("Operator"), QStringLiteral("Operator call:"), value, frmNewQSO);
         }},
    };
}

// Widget classes that live inside a window and are never a window of their
// own, and the bases the windows above share.
const QSet<QString> cNotWindows = {
    QStringLiteral("TfraExportPref"), QStringLiteral("TfraCWKeys"),         QStringLiteral("TRbnStateDot"),
    QStringLiteral("TcolorMemo"),     QStringLiteral("TColorMemoPaintBox"), QStringLiteral("TPlotBox"),
    QStringLiteral("TStatDialog"),    QStringLiteral("TWorkDialog"),        QStringLiteral("TContestExportDialog"),
};

const QStringList cWindowFolders = {
    QStringLiteral("contest"), QStringLiteral("core"),     QStringLiteral("data"),       QStringLiteral("exchange"),
    QStringLiteral("logging"), QStringLiteral("platform"), QStringLiteral("preferences"), QStringLiteral("qsl"),
    QStringLiteral("spots"),   QStringLiteral("station"),  QStringLiteral("statistics"),
};

// Every class of the sources that derives, directly or through classes of
// our own, from a Qt widget class.
QSet<QString> WindowClassesInSources()
{
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression derived(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*(?:public|protected|private)\s+(\w+))"));
    const QString root = QStringLiteral(HAVRIK_SOURCE_DIR) + QLatin1Char('/');
    QMap<QString, QString> baseOf;
    for (const QString &folder : cWindowFolders) {
        QDirIterator it(root + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll()).remove(comments);
            for (auto m = derived.globalMatch(text); m.hasNext();) {
                const auto hit = m.next();
                baseOf.insert(hit.captured(1), hit.captured(2));
            }
        }
    }
    static const QSet<QString> widgetBases = {QStringLiteral("QWidget"), QStringLiteral("QDialog"),
                                              QStringLiteral("QMainWindow"), QStringLiteral("QFrame")};
    QSet<QString> windows;
    for (auto it = baseOf.cbegin(); it != baseOf.cend(); ++it) {
        QString base = it.value();
        for (int depth = 0; depth < 10 && baseOf.contains(base); ++depth)
            base = baseOf.value(base);
        if (widgetBases.contains(base))
            windows << it.key();
    }
    return windows;
}

// The size a window manager gives the window's frame on screen.
QSize FrameSize(const QWidget *window)
{
    const QSize frame = window->frameGeometry().size();
    return QSize(frame.width(), std::max(frame.height(), window->height() + cTitleBar));
}

// Runs run, which shows a modal window and waits in it; the frame of the
// first one that shows (closed then), invalid when none showed.
QSize ModalFrame(const std::function<void()> &run)
{
    QSize frame;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&frame] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (!frame.isValid())
            frame = FrameSize(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    poll.start();
    run();
    return frame;
}

// The longest a status line gets: the remote link's advice when its port is
// taken, with the longest path and setting names, and then some.
const QString cLongestStatus =
    QStringLiteral("UDP port 2237 on 127.0.0.1 is in use by another program (another running HAVRIK?): WSJT-X is not "
                   "heard. Move it to a free port in Preferences \u2192 fldigi/wsjt interface \u2192 WSJT-X port and "
                   "in the sending program. ")
        .repeated(2);

// Every label of the window's status bars, and the cluster's status line
// that takes the web service's message, gets the longest text, as a running
// program may give them at any time: a window must not grow for it.
void FillStatusLines(QWidget *window)
{
    QList<QLabel *> lines;
    for (QStatusBar *bar : window->findChildren<QStatusBar *>())
        lines += bar->findChildren<QLabel *>();
    if (dynamic_cast<TfrmDXCluster *>(window))
        lines << window->findChild<QLabel *>(QStringLiteral("lblInfo"));
    for (QLabel *line : lines)
        line->setText(cLongestStatus);
    for (QStatusBar *bar : window->findChildren<QStatusBar *>())
        bar->showMessage(cLongestStatus);
}

QString SizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The online pages at a closed loopback port: no window that fetches on
// show reaches out.
void PointOnlinePagesAtLoopback()
{
    ConfigIni->WriteString(QStringLiteral("prop"), QStringLiteral("Url"), QStringLiteral("http://127.0.0.1:9/p.png"));
    ConfigIni->WriteString(QStringLiteral("prop"), QStringLiteral("UrlTxt"), QStringLiteral("http://127.0.0.1:9/p.xml"));
    ConfigIni->WriteString(QStringLiteral("prop"), QStringLiteral("DK0WCYHost"), QStringLiteral("127.0.0.1:9"));
}

// Opens every window of the tables in the assembled program with log 1
// open; one line for each window too large for the screen, cut, or not shown.
QStringList WindowProblems()
{
    QStringList problems;
    TTempConfigDir config;
    if (!WriteSqliteLogin(config))
        return {QStringLiteral("no configuration folder")};
    LastSkimmerFetch = SkimmerClock(); // no skimmer download here
    TMessageDlgRecorder boxes;
    auto instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
    PointOnlinePagesAtLoopback();
    ShowQsoWindowWithFirstLog(500);

    const auto tooBig = [&problems](const QString &name, const QSize &frame) {
        if (frame.width() > cScreen.width() || frame.height() > cScreen.height())
            problems << QStringLiteral("too big: ") + name + QLatin1Char(' ') + SizeText(frame);
    };
    std::vector<TWindowCase> rows = WindowCases();
    for (TWindowCase &row : BuiltWindowCases())
        rows.push_back(std::move(row));
    QStringList modals;
    for (const TWindowCase &row : rows) {
        const QString name = QString::fromLatin1(row.Class);
        bool owned = false;
        QWidget *window = nullptr;
        RunClosingModals(
            [&] {
                window = row.Open(frmNewQSO, owned);
                if (!window)
                    return;
                window->show();
                // Layouts settle in posted events; a window may still place itself.
                const QDeadlineTimer deadline(2000);
                while (!window->isVisible() && !deadline.hasExpired())
                    QApplication::processEvents(QEventLoop::AllEvents, 10);
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                FillStatusLines(window);
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
            },
            modals);
        if (!window) {
            problems << QStringLiteral("not opened: ") + name;
            continue;
        }
        tooBig(name, FrameSize(window));
        // A window that fits by cutting its content does not count.
        const QSize least = window->minimumSizeHint();
        if (least.isValid() && (window->width() < least.width() || window->height() < least.height()))
            problems << QStringLiteral("cut: ") + name + QLatin1Char(' ') + SizeText(window->size()) +
                            QStringLiteral(" < ") + SizeText(least);
        // Without a layout, a child placed past the edge is cut off.
        for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisible() && !window->rect().contains(child->geometry()))
                problems << QStringLiteral("cut: ") + name + QLatin1Char(' ') + child->objectName();
        // Hidden before it goes, as a dialog's exec leaves it.
        window->hide();
        if (owned)
            delete window;
        else if (window != frmNewQSO) // closing it would end the run
            window->close();
    }
    {
        // The real boxes, not the recorder.
        const TMessageDlgAnswerer recorder = SetMessageDlgAnswerer(nullptr);
        for (const TBoxCase &row : BoxCases()) {
            const QSize frame = ModalFrame(row.Run);
            if (!frame.isValid())
                problems << QStringLiteral("not opened: ") + QString::fromLatin1(row.Name);
            else
                tooBig(QString::fromLatin1(row.Name), frame);
        }
        SetMessageDlgAnswerer(recorder);
    }

    instances.reset();
    ClearFirstLogHooks();
    LastSkimmerFetch = QDateTime();
    return problems;
}

// The walk on an offscreen screen of 1366x768, so that windows sized from
// the screen are judged on the screen the check is about.
HAVRIK_CHILD_MAIN(WindowSizesChild)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().size() != cScreen) {
        ChildReport(QStringLiteral("problem"), QStringLiteral("the screen is not ") + SizeText(cScreen));
    } else {
        for (const QString &problem : WindowProblems())
            ChildReport(QStringLiteral("problem"), problem);
    }
    ChildReport(QStringLiteral("done"), QString());
    return 0;
}

} // namespace

TEST(WindowSizesTest, EveryWindowClassOfTheSourcesIsInTheTable)
{
    QSet<QString> listed;
    for (const TWindowCase &row : WindowCases())
        listed << QString::fromLatin1(row.Class);
    const QSet<QString> found = WindowClassesInSources();
    ASSERT_GT(found.size(), 100);
    QStringList missing = (found - listed - cNotWindows).values();
    QStringList gone = ((listed + cNotWindows) - found).values();
    missing.sort();
    gone.sort();
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "") << "new windows: add them to the table";
    EXPECT_EQ(gone.join(QStringLiteral(", ")).toStdString(), "");
}

TEST(WindowSizesTest, EveryWindowFitsA1366x768Screen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString screens = folder.filePath(QStringLiteral("screen.json"));
    {
        QFile file(screens);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                  R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(cScreen.width())
                       .arg(cScreen.height())
                       .toUtf8());
    }
    TChildMainRun child;
    QString error;
    ASSERT_TRUE(child.Start("WindowSizesChild", folder.path(),
                            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens}},
                            &error))
        << error.toStdString();
    ASSERT_TRUE(child.WaitFor(QStringLiteral("done"), 180000).has_value()) << child.Output().toStdString();
    EXPECT_EQ(child.WaitForExit(30000), 0);
    QStringList problems;
    for (const QString &line : child.Output().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("problem ")))
            problems << line.mid(8);
    EXPECT_EQ(problems.join(QStringLiteral("\n")).toStdString(), "") << "on a screen of " << SizeText(cScreen).toStdString();
}
