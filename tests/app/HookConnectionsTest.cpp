// Every hook a window calls through a static std::function is connected by
// the assembled program's start-up: a hook that only tests set would leave
// its command dead in the real program. The headers are scanned at test time,
// so a new hook that is not listed here fails until it is.
#include "app/ProgramInstances.h"
#include "data/dmData.h"
#include "core/MyIni.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "qsl/Club.h"
#include "tests/app/OpenFirstLog.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TempConfigDir.h"
#include "spots/SkimmerList.h"

#include "contest/frmContest.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/frmDBConnect.h"
#include "data/frmRestoreLog.h"
#include "data/frmWorking.h"
#include "exchange/frmAdifImport.h"
#include "exchange/frmSOTAExport.h"
#include "logging/frmCommentToCall.h"
#include "logging/frmFilter.h"
#include "logging/frmMain.h"
#include "logging/frmMarkQSL.h"
#include "logging/frmMonWsjtx.h"
#include "logging/frmNewQSO.h"
#include "logging/frmQTHProfiles.h"
#include "platform/db/MySQLConnection.h"
#include "preferences/frmPreferences.h"
#include "qsl/QslImportThread.h"
#include "qsl/frmExLabelPrint.h"
#include "qsl/frmImportLoTWWeb.h"
#include "qsl/frmImportProgress.h"
#include "qsl/frmLogUploadStatus.h"
#include "qsl/frmRebuildMembStat.h"
#include "qsl/frmeQSLDownload.h"
#include "qsl/frmeQSLUpload.h"
#include "spots/frmBandMap.h"
#include "spots/frmBandMapGfx.h"
#include "spots/frmDXCluster.h"
#include "spots/frmGrayline.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnFilter.h"
#include "spots/frmRbnSources.h"
#include "station/frmKeyTexts.h"
#include "station/frmRadioMemories.h"
#include "station/frmRotControl.h"
#include "station/frmTRXControl.h"
#include "statistics/frmDOKStat.h"
#include "statistics/frmWAZITUStat.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Set: the start-up connects it. Seam: a test's stand-in for a dialog, a
// clock, a wait or a watch, with the real thing built in when it is empty.
enum TKind { Set, Seam };

// One line of the list, tying a hook's identity as text, used to compare with the scanned headers,
// to a way of asking the live hook whether it holds a function. Kind decides which rule the
// start-up test applies to it.
struct THook
{
    // Header is the path below the source root with forward slashes, the same form DeclaredHooks
    // cuts from a file's path. Name is the bare member without its class.
    QString Header, Name;
    TKind Kind;
    // Asks the hook at the moment of the call, not when the list was built, so one list can be
    // questioned before start-up, after it and again later.
    std::function<bool()> IsSet;
    // Must have exactly the form DeclaredHooks produces, for example "contest/frmSCP.h
    // FocusCallField"; a differing separator or path would make every hook look both new and gone.
    // The class is not part of the key, so a hook name has to be unique within its header.
    QString Key() const { return Header + QLatin1Char(' ') + Name; }
};

// The hook is written once and used twice: as text, where the part after the last "::" is kept
// (TfrmSCP::FocusCallField gives FocusCallField), and as code in the lambda. The lambda needs no
// capture because the hooks are static members, and bool() of a std::function is false while it is
// empty. A misspelt hook therefore does not compile.
#define HOOK(header, hook, kind) THook{QStringLiteral(header), QStringLiteral(#hook).section(QStringLiteral("::"), -1), kind, [] { return bool(hook); }}

// Builds a new list on each call and only reads the hooks when IsSet is called. A hook that is
// renamed or moved to another header needs its line here changed as well, or the listing test
// reports it once as new and once as gone.
std::vector<THook> Hooks()
{
    return {
    HOOK("contest/frmContest.h", TfrmContest::Now, Set),
    HOOK("contest/frmContest.h", TfrmContest::ScpShown, Set),
    HOOK("contest/frmContest.h", TfrmContest::ShowScp, Set),
    HOOK("contest/frmContest.h", TfrmContest::DistanceText, Set),
    HOOK("contest/frmContest.h", TfrmContest::PickDupeDate, Seam),
    HOOK("contest/frmSCP.h", TfrmSCP::FocusCallField, Set),
    HOOK("contest/frmWorkedGrids.h", TfrmWorkedGrids::RigModeBand, Set),
    HOOK("contest/frmWorkedGrids.h", TfrmWorkedGrids::WsjtModeRunning, Set),
    HOOK("contest/frmWorkedGrids.h", TfrmWorkedGrids::SaveDialogAnswer, Seam),
    HOOK("contest/frmWorkedGrids.h", TfrmWorkedGrids::FocusCallField, Set),
    HOOK("core/dmUtils.h", TdmUtils::NowUtc, Seam),
    HOOK("data/dmData.h", TdmData::ShowDbError, Seam),
    HOOK("data/dmData.h", TdmData::LogWindowVisible, Set),
    HOOK("data/dmData.h", TdmData::LogWindowCancelFilter, Set),
    HOOK("data/dmData.h", TdmData::RunImportJob, Set),
    HOOK("data/dmData.h", TdmData::AskBackendDialog, Set),
    HOOK("data/dmData.h", TdmData::WorkingWindow, Set),
    HOOK("data/dmData.h", TdmData::ShowServerState, Set),
    HOOK("exchange/frmAdifImport.h", TfrmAdifImport::AfterRecordRead, Seam),
    HOOK("logging/frmMarkQSL.h", TfrmMarkQSL::AfterQsoChecked, Seam),
    HOOK("qsl/frmRebuildMembStat.h", TfrmRebuildMembStat::AfterClubRebuilt, Seam),
    HOOK("data/frmDBConnect.h", TfrmDBConnect::RunCompleteLogBackup, Set),
    HOOK("data/frmDBConnect.h", TfrmDBConnect::RestoreLog, Set),
    HOOK("data/frmDBConnect.h", TfrmDBConnect::CopyLogsToSqlite, Set),
    HOOK("data/frmRestoreLog.h", TfrmRestoreLog::AskFileName, Seam),
    HOOK("data/frmWorking.h", TfrmWorking::ListReloaded, Set),
    HOOK("data/frmWorking.h", TfrmWorking::RefreshAll, Set),
    HOOK("data/frmWorking.h", TfrmWorking::OwnerWindow, Set),
    HOOK("exchange/frmSOTAExport.h", TfrmSOTAExport::ChooseFile, Seam),
    HOOK("logging/frmCommentToCall.h", TfrmCommentToCall::RunNoteDialog, Seam),
    HOOK("logging/frmCommentToCall.h", TfrmCommentToCall::RunFindDialog, Seam),
    HOOK("logging/frmFilter.h", TfrmFilter::Clubs, Set),
    HOOK("logging/frmFilter.h", TfrmFilter::ChooseFilterFile, Seam),
    HOOK("logging/frmMain.h", TfrmMain::RunContestFilter, Set),
    HOOK("logging/frmMain.h", TfrmMain::ChooseImportFile, Seam),
    HOOK("logging/frmMain.h", TfrmMain::ChooseExportFile, Seam),
    HOOK("logging/frmMain.h", TfrmMain::RunModal, Seam),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::UsStateLookup, Set),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::UsStateSwitchedOn, Set),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::UsStateClosed, Set),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::Now, Seam),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::ChooseColour, Seam),
    HOOK("logging/frmMonWsjtx.h", TfrmMonWsjtx::ChooseFont, Seam),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::SetCWTypeSpeed, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunPreferences, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ConnectToRbn, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::DisconnectFromRbn, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StopAllClusterConnections, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::FocusCallFieldLink, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::CloseRigs, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::CloseCWKeyer, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RigNumber, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StartUpdateChecks, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::UpdateGraylineMap, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::DrawGraylinePathsToDx, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::NewQSOFromSpotLink, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ClearQSODetails, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RigFrequencyMHz, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ReloadCountryTables, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::FillSatelliteCombos, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunLogManager, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::TuneRig, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RigModeFreq, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::MapRigModeForLog, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::AdjustReports, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StartCallbookLookup, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::QSODetailsIOTA, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::QSODetailsZones, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ShowSCPMatches, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ViewEQSL, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunQSLManager, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunImportProgress, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ClearSatellitePage, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StopCWKeyerSending, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::SetRigAutoMode, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StartOnlineLogUpload, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::OnlineLogUploadRunning, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ShowExportWindow, Seam),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::CloseAllBandMapsGfx, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::SetContestCqLabels, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunRefCallDialog, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunLongNoteDialog, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunCWMessagesDialog, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RunCommentToCallsign, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::OpenReminder, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::StartVersionCheck, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::InitializeRotor, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::UpdateCWKeyLabels, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::FillBandMapGfxChoice, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::OpenBandMapGfx, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::BringBandMapsGfxToFront, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::SaveGraylinePosition, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::SaveContestSettings, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::QSODetailsClubNr, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::BandMapAddWorked, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RemoveBandMapSpot, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::RefreshLogWindow, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::FocusLogWindowGrid, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ClearRigRitXit, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::UpdateWorkedGridsMap, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::AddToTextBandMap, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::AddBandMapSpot, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::WsjtxSendConfigure, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::WsjtxCallHandedOver, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ContestTakeCall, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ContestFocusCall, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::QSODetailsClubFields, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::QSODetailsSetClub, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::WsjtBindRetryWait, Seam),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::WsjtClock, Seam),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::acMonitorWsjtx, Set),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::AdifBindRetryWait, Seam),
    HOOK("logging/frmNewQSO.h", TfrmNewQSO::ContestNameText, Set),
    HOOK("logging/frmQTHProfiles.h", TfrmQTHProfiles::RunEditDialog, Seam),
    HOOK("platform/db/MySQLConnection.h", TMySQLConnection::AfterQuerySent, Seam),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunDefaultFreqEditor, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunSplitEditor, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunRadioMemories, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunKeyTexts, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunCallAlert, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunFreqEditor, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunPickListEditor, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RunQTHProfiles, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::OnLoadWindow, Seam),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::InitializeRotor, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::BandMapLoadSettings, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::BandMapLoadFonts, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::BandMapGfxReloadSettings, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::GraylineRedraw, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::GraylineLoadSettings, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::ClusterLoadSettings, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RbnLoadFilter, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::RefreshPropagation, Set),
    HOOK("preferences/frmPreferences.h", TfrmPreferences::OnReapplyStep, Seam),
    HOOK("qsl/QslImportThread.h", TQslImportThread::BeforeMatchBatch, Seam),
    HOOK("qsl/frmExLabelPrint.h", TfrmExLabelPrint::DistanceText, Set),
    HOOK("qsl/frmExLabelPrint.h", TfrmExLabelPrint::AfterLabelQso, Seam),
    HOOK("qsl/frmImportLoTWWeb.h", TfrmImportLoTWWeb::RunPreferences, Set),
    HOOK("qsl/frmImportProgress.h", TfrmImportProgress::ReloadSatellites, Set),
    HOOK("qsl/frmImportProgress.h", TfrmImportProgress::ReloadPropModes, Set),
    HOOK("qsl/frmImportProgress.h", TfrmImportProgress::BeforeQslMgrLine, Seam),
    HOOK("qsl/frmLogUploadStatus.h", TfrmLogUploadStatus::RunFontDialog, Seam),
    HOOK("qsl/frmeQSLDownload.h", TfrmeQSLDownload::RunPreferences, Set),
    HOOK("qsl/frmeQSLUpload.h", TfrmeQSLUpload::RunPreferences, Set),
    HOOK("spots/frmBandMap.h", TfrmBandMap::QueueMemberCheck, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::QsoFreqText, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::QsoModeText, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::NewQSOFromSpot, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::FocusCallField, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::RigFreqMHz, Set),
    HOOK("spots/frmBandMapGfx.h", TfrmBandMapGfx::SetModeFreq, Set),
    HOOK("spots/frmDXCluster.h", TfrmDXCluster::RunPreferencesAction, Set),
    HOOK("spots/frmDXCluster.h", TfrmDXCluster::ClockSource, Seam),
    HOOK("spots/frmGrayline.h", TfrmGrayline::QsoFrequencyText, Set),
    HOOK("spots/frmGrayline.h", TfrmGrayline::OwnLocator, Set),
    HOOK("spots/frmGrayline.h", TfrmGrayline::ForceBeamRedraw, Set),
    HOOK("spots/frmGrayline.h", TfrmGrayline::RunInputQuery, Seam),
    HOOK("spots/frmGrayline.h", TfrmGrayline::RunSourcesDialog, Seam),
    HOOK("spots/frmGrayline.h", TfrmGrayline::MapPicture, Seam),
    HOOK("spots/frmRbnControl.h", TfrmRbnControl::LoadRbnFilter, Set),
    HOOK("spots/frmRbnControl.h", TfrmRbnControl::MonitorLinkToBandMap, Set),
    HOOK("spots/frmRbnControl.h", TfrmRbnControl::SetLinkToBandMap, Set),
    HOOK("spots/frmRbnControl.h", TfrmRbnControl::RunSourcesDialog, Seam),
    HOOK("spots/frmRbnFilter.h", TfrmRbnFilter::PickCountry, Set),
    HOOK("spots/frmRbnFilter.h", TfrmRbnFilter::RunModal, Seam),
    HOOK("spots/frmRbnSources.h", TfrmRbnSources::RunEditor, Seam),
    HOOK("station/frmKeyTexts.h", TfrmKeyTexts::FileDialogAnswer, Seam),
    HOOK("station/frmRadioMemories.h", TfrmRadioMemories::FileDialogAnswerer, Seam),
    HOOK("station/frmRotControl.h", TfrmRotControl::BeamShown, Set),
    HOOK("station/frmRotControl.h", TfrmRotControl::DrawBeam, Set),
    HOOK("station/frmTRXControl.h", TfrmTRXControl::ReportRigStatus, Set),
    HOOK("station/frmTRXControl.h", TfrmTRXControl::PrepareRadio, Seam),
    HOOK("statistics/frmDOKStat.h", TfrmDOKStat::SelectProfile, Set),
    HOOK("statistics/frmWAZITUStat.h", TfrmWAZITUStat::SelectProfile, Set),
    };
}

// The scan looks only into these folders. A hook in a new top-level folder is not noticed until
// the folder is added here, and listing such a hook without adding its folder makes it count as
// gone.
const QStringList cSourceFolders = {"app", "contest", "core", "data", "exchange", "logging", "platform",
                                    "preferences", "qsl", "spots", "station", "statistics"};

// "header name" of every static std::function declared in the product's
// headers, comments left out.
QSet<QString> DeclaredHooks()
{
    // The option lets the dot cross line ends, which a block comment over several lines needs. The
    // line comment uses [^\n] instead, so it still stops at its own line, and the lazy .*? ends a
    // block at the first closing mark, not the last one in the file.
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // The match ends right behind the opening bracket of the template, which is why the bracket
    // count below starts at one. "inline" is optional, and the white space may include a line
    // break.
    static const QRegularExpression start(QStringLiteral(R"(\bstatic\s+(?:inline\s+)?std::function<)"));
    // Applied to the text behind the closing bracket. Only a name followed by ; = or { is a
    // variable; a static function that returns a std::function has a ( there and is passed over.
    static const QRegularExpression name(QStringLiteral(R"(^\s*(\w+)\s*[;={])"));
    // The trailing slash counts in root.size(), so cutting that many characters off a path leaves
    // "contest/frmSCP.h" with no slash in front.
    const QString root = QStringLiteral(HAVRIK_SOURCE_DIR) + QLatin1Char('/');
    QSet<QString> found;
    for (const QString &folder : cSourceFolders) {
        // Subfolders are included, otherwise headers such as platform/db/MySQLConnection.h would
        // be missed.
        QDirIterator it(root + folder, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A header that cannot be opened adds nothing here; any hooks listed for it then show
            // up as gone, so the listing test still fails.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Comments go first, so that a declaration that is commented out, or a bracket inside
            // a comment, cannot disturb the search.
            const QString text = QString::fromUtf8(file.readAll()).remove(comments);
            for (auto m = start.globalMatch(text); m.hasNext();) {
                // Index of the first character inside the template brackets.
                qsizetype i = m.next().capturedEnd();
                // Finds the matching closing bracket, which a plain search for the next > would
                // miss in nested types. For std::function<bool(QList<int>)> the depth runs 1, 2,
                // 1, 0. The ++i still runs after the depth reaches 0, so i ends one past the
                // closing bracket, where the name begins. The size check ends the loop when the
                // brackets never close.
                for (int depth = 1; depth > 0 && i < text.size(); ++i)
                    depth += text[i] == QLatin1Char('<') ? 1 : text[i] == QLatin1Char('>') ? -1 : 0;
                // With i at the end of the text, mid gives an empty string and nothing matches.
                const auto hit = name.match(text.mid(i));
                if (hit.hasMatch())
                    found << path.mid(root.size()) + QLatin1Char(' ') + hit.captured(1);
            }
        }
    }
    return found;
}

} // namespace

// Compares the hand-written list with the scanned headers in both directions, without starting the
// program. It keeps the start-up test complete, since that one can only check hooks that are in
// the list.
TEST(HookConnectionsTest, EveryHookOfTheWindowsIsListed)
{
    QSet<QString> listed;
    for (const THook &hook : Hooks())
        listed << hook.Key();
    const QSet<QString> declared = DeclaredHooks();
    // Stops here if the scan itself broke, for instance through a wrong source root or a pattern
    // that no longer fits, instead of reporting nearly the whole list as gone.
    ASSERT_GT(declared.size(), 100);
    // Declared in a header but absent from the list.
    QStringList unlisted = (declared - listed).values();
    // Listed but no longer declared where the list says: removed, renamed or moved.
    QStringList gone = (listed - declared).values();
    // A QSet has no fixed order; sorting keeps the failure text the same from run to run.
    unlisted.sort();
    gone.sort();
    // Comparing the joined names with an empty text, rather than checking for an empty list, makes
    // the failure message show which hooks are meant.
    EXPECT_EQ(unlisted.join(QStringLiteral(", ")).toStdString(), "")
        << "new hooks: connect them at start-up and list them as Set, or as Seam";
    EXPECT_EQ(gone.join(QStringLiteral(", ")).toStdString(), "");
}

// Asks the hooks at three moments: before the program exists, right after its creation, and after
// the QSO window has opened its first log. The difference between the first two shows what the
// start-up connected. Afterwards a few hooks are called, to see that they reach the real windows
// and data and are not merely filled.
TEST(HookConnectionsTest, TheStartUpConnectsEveryProductHook)
{
    TTempConfigDir config;
    // The login file has to be in the folder before the program is created below.
    ASSERT_TRUE(WriteSqliteLogin(config));
    LastSkimmerFetch = SkimmerClock(); // no skimmer download here
    // One list serves all three moments, because IsSet looks at the hook anew each time.
    const std::vector<THook> hooks = Hooks();
    // A hook with a value of its own from the program's load on.
    QSet<QString> builtIn;
    // Has to run before the creation: afterwards a value built in from the start could not be told
    // from one the start-up put there.
    for (const THook &hook : hooks)
        if (hook.IsSet())
            builtIn << hook.Key();

    ::testing::internal::CaptureStdout();
    // Held by pointer so that the program can be taken down at a chosen point near the end, while
    // the configuration folder still exists.
    auto instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
    ::testing::internal::GetCapturedStdout();
    // Set by the creation itself; the log manager and the update checks are
    // then replaced by this test's stand-ins.
    QSet<QString> setAtCreation;
    for (const THook &hook : hooks)
        if (hook.IsSet())
            setAtCreation << hook.Key();
    // Hooks connected only while the window opens are caught too, since the loop below asks each
    // hook once more.
    ShowQsoWindowWithFirstLog(1000);

    QStringList missing, unexpected;
    for (const THook &hook : hooks) {
        // Either moment is enough: the earlier record covers a hook changed since the creation,
        // the fresh question one that was connected later.
        const bool set = setAtCreation.contains(hook.Key()) || hook.IsSet();
        if (hook.Kind == Set && !set)
            missing << hook.Key();
        if (hook.Kind != Set && setAtCreation.contains(hook.Key()) && !builtIn.contains(hook.Key()))
            unexpected << hook.Key();
    }
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "");
    // A hook the start-up connects belongs to the Set list, so its loss is seen.
    EXPECT_EQ(unexpected.join(QStringLiteral(", ")).toStdString(), "");

    // The hooks that were left unconnected before reach the real windows.
    TMessageDlgRecorder boxes;
    // The fresh configuration holds no eQSL login, so the real command answers with its message
    // box, which proves the hook leads there. The recorder has to exist before this call to catch
    // the box.
    TfrmNewQSO::ViewEQSL(QStringLiteral("2024-01-02"), QStringLiteral("10:00"), QStringLiteral("OK1AA"),
                         QStringLiteral("20M"), QStringLiteral("CW"));
    // An assertion, because Last() below needs a recorded box.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("eQSL Username or Password not set!")))
        << boxes.Last().Text.toStdString();
    // Looked up by object name; if the combo box is renamed, the assertion below ends the test
    // before the pointer is used.
    auto *contestName = frmContest->findChild<QComboBox *>(QStringLiteral("cmbContestName"));
    ASSERT_NE(contestName, nullptr);
    // The window must be showing before the hook is asked, as the name is given out only then.
    frmContest->show();
    contestName->setEditText(QStringLiteral("CQ-WW-CW"));
    EXPECT_EQ(TfrmNewQSO::ContestNameText(), QStringLiteral("CQ-WW-CW"));
    frmContest->hide();
    EXPECT_EQ(TfrmNewQSO::ContestNameText(), QString()); // only while the contest window shows
    // Slot keys count from 1 and the returned list from 0, so slot 2 is expected at clubs[1]. The
    // semicolon parts the short name from the long one.
    ConfigIni->WriteString(QStringLiteral("Clubs"), ClubSlotKey(2), QStringLiteral("DLD;Deutscher Diplom"));
    // Takes the slot just written into the data module, which has to happen before the hook is
    // asked.
    dmData->LoadClubSettings();
    const auto clubs = TfrmFilter::Clubs();
    // An assertion, so that the indexes used below are known to exist.
    ASSERT_EQ(clubs.size(), 5u);
    EXPECT_EQ(clubs[1], std::make_pair(QStringLiteral("DLD"), QStringLiteral("Deutscher Diplom")));
    // Slot 1 was left unset and still takes its place: an empty slot does not move the later ones
    // forward.
    EXPECT_TRUE(clubs[0].first.isEmpty());
    // This call and the next have no expectation of their own. Calling an empty std::function
    // throws, so an unconnected hook would fail the test here.
    TfrmPreferences::GraylineLoadSettings();
    TfrmPreferences::RbnLoadFilter(); // no RBN connection: nothing to reload

    ::testing::internal::CaptureStdout();
    instances.reset();
    ::testing::internal::GetCapturedStdout();
    ClearFirstLogHooks();
    // Back to a null time, undoing the value set at the top of this test.
    LastSkimmerFetch = QDateTime();
}
