// The main menu of the QSO window: every entry with its caption and shortcut,
// and what each one opens or runs.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmContest.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/HelpPage.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "logging/LayoutCell.h"
#include "logging/frmMain.h"
#include "platform/ui/InputQuery.h"
#include "platform/ui/MessageDlg.h"
#include "spots/frmGrayline.h"
#include "spots/frmRbnControl.h"
#include "station/CWDevice.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "station/frmRotControl.h"
#include "station/frmTRXControl.h"
#include "statistics/frmBigSquareStat.h"
#include "statistics/frmDXCCStat.h"
#include "statistics/frmGraphStat.h"
#include "statistics/frmIOTAStat.h"
#include "statistics/frmWAZITUStat.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <map>
#include <memory>

namespace {

const QString cNoKeyer = QStringLiteral("CW interface:  No keyer defined for current radio!");

// One menu entry; a name starting with "@" is the submenu of that object
// name.
struct TMenuEntry
{
    // Object name of the menu that takes the row. It must be a key of the map ConnectMenu builds,
    // because a lookup of an unknown name there yields a null menu.
    const char *Menu;
    // Object name of the action. An action the window already has under this name is reused,
    // otherwise ConnectMenu creates one.
    const char *Name;
    // Not read for a name starting with "@"; a submenu keeps the title it already has.
    const char *Caption;
    // An empty string means no shortcut, and also clears one the action had before.
    const char *Shortcut;
    // The default lets rows leave this out. True hides the entry but still creates it, so code can
    // find it by name.
    bool Hidden = false;
};

// The menus in their order on the menu bar; the hidden ones exist but are
// not shown.
struct TMenuDef
{
    const char *Name;
    const char *Title;
    // Applied to the menu's entry on the bar only; the actions inside keep their own visibility.
    bool Visible;
};

constexpr TMenuDef cMenus[] = {
    {"mnuFile", "File", true},           {"mnuView", "View", true},
    {"mnuWindows", "Window", true},      {"mnuStatistics", "Statistics", true},
    {"mnuOnlineLog", "Online log", true}, {"mnuGrayline", "Grayline", false},
    {"mnuTRXControl", "TRX control", false}, {"mnuDXCluster", "DXCluster", false},
    {"mnuBandMap", "Band map", false},   {"mnuCW", "CW", false},
    {"mnuPropagation", "Propagation", false}, {"mnuHelp", "Help", true},
};

// Submenus: name, title, the menu they sit in.
constexpr TMenuEntry cSubmenus[] = {
    {"mnuStatistics", "mnuGraphStat", "Graphical statistics", ""},
    {"mnuOnlineLog", "mnuZorvan", "Zorvan", ""},
    {"mnuOnlineLog", "mnuClubLog", "Clublog", ""},
    {"mnuOnlineLog", "mnuHrdLog", "HRDLog.net", ""},
    {"mnuOnlineLog", "mnuUDPLog", "UDP Log", ""},
};

// Rows are appended one after another, so their order here is the order within each menu. A name
// may appear in several rows: acDetails sits in both mnuWindows and mnuStatistics as one shared
// action, and its last row decides caption and shortcut.
constexpr TMenuEntry cEntries[] = {
    {"mnuFile", "acOpenLog", "Open or create new log", ""},
    {"mnuFile", "acNewQSO", "New QSO", "Ctrl+F2"},
    {"mnuFile", "mnuQSOList", "Show QSO list", "Ctrl+O"},
    {"mnuFile", "acRemoteMode", "Remote mode for fldigi", "Ctrl+M"},
    {"mnuFile", "acRemoteWsjt", "Remote mode for wsjt", "Ctrl+J"},
    {"mnuFile", "acRemoteModeADIF", "Remote mode for ADIF", "Ctrl+K"},
    {"mnuFile", "acLongNote", "Show/edit long note", "Ctrl+N"},
    {"mnuFile", "acSendSpot", "Send spot (~ or CTRL+W)", "Ctrl+W"},
    {"mnuFile", "acAddToBandMap", "Add to band map (+,Ctrl+A)", ""},
    {"mnuFile", "acCWMessages", "CW Messages", ""},
    {"mnuFile", "acReloadCW", "Reload CW interface", ""},
    {"mnuFile", "MenuItem45", "Send hex bytes to keyer (W or K)", ""},
    {"mnuFile", "acCommentToCallsign", "Comment to callsigns", ""},
    {"mnuFile", "acRefreshTRX", "Refresh TRX/ROT control", ""},
    {"mnuFile", "acTune", "Tune", "Ctrl+T"},
    {"mnuFile", "acPreferences", "Preferences", "Ctrl+P"},
    {"mnuFile", "acClose", "Close", "Ctrl+Q"},
    {"mnuView", "acShowStatBar", "Show statusbar", ""},
    {"mnuView", "mnuQSOBefore", "Disable QSO before grid", "", true},
    {"mnuWindows", "acContest", "Contest", ""},
    {"mnuWindows", "acShowBandMap", "Band map", ""},
    {"mnuWindows", "@mnuShowBandMapGfx", "Band map (graphical, beta)", ""},
    {"mnuWindows", "acCWType", "CW type", "F12"},
    {"mnuWindows", "acCWFKey", "Memory keys", ""},
    {"mnuWindows", "acRBNMonitor", "RBN monitor", ""},
    {"mnuWindows", "acRbnControl", "RBN control", ""},
    {"mnuWindows", "acDXCluster", "DXCluster", ""},
    {"mnuWindows", "acProp", "Propagation", ""},
    {"mnuWindows", "acpDK0WCY", "Propagation DK0WCY", ""},
    {"mnuWindows", "acTRXControl", "TRX control", ""},
    {"mnuWindows", "acRotControl", "Rotor Control", ""},
    {"mnuWindows", "acDetails", "Detail info", "Ctrl+I"},
    {"mnuWindows", "acGrayline", "Grayline", ""},
    {"mnuWindows", "acLogUploadStatus", "Online log upload status", ""},
    {"mnuWindows", "acReminder", "Reminder", ""},
    {"mnuWindows", "acSCP", "Super Check Partial", ""},
    {"mnuWindows", "mnuWsjtxmonitor", "Wsjtx monitor", "", true},
    {"mnuWindows", "acLocatorMap", "Grid map", ""},
    {"mnuWindows", "acXplanet", "xplanet", ""},
    {"mnuWindows", "acQSOList", "QSO list", ""},
    {"mnuStatistics", "acDetails", "Detail info", "Ctrl+I"},
    {"mnuStatistics", "acDXCCCfm", "DXCC", ""},
    {"mnuStatistics", "acWAZCfm", "WAZ", ""},
    {"mnuStatistics", "acITUCfm", "ITU", ""},
    {"mnuStatistics", "mnuIOTA", "IOTA", ""},
    {"mnuStatistics", "acWACCfm", "WAC", ""},
    {"mnuStatistics", "acWASCfm", "WAS", ""},
    {"mnuStatistics", "acDOKCfm", "DOK", ""},
    {"mnuStatistics", "acBigSquare", "Big squares", ""},
    {"mnuStatistics", "acCounty", "County", ""},
    {"mnuStatistics", "@mnuGraphStat", "Graphical statistics", ""},
    {"mnuGraphStat", "acQSOperMode", "QSO per mode", ""},
    {"mnuZorvan", "acUploadToZorvan", "Upload all changes", ""},
    {"mnuClubLog", "acUploadToClubLog", "Upload all changes", ""},
    {"mnuHrdLog", "acUploadToHrdLog", "Upload all changes", ""},
    {"mnuUDPLog", "acUploadToUDPLog", "Upload all changes", ""},
    {"mnuOnlineLog", "@mnuZorvan", "Zorvan", ""},
    {"mnuOnlineLog", "@mnuClubLog", "Clublog", ""},
    {"mnuOnlineLog", "@mnuHrdLog", "HRDLog.net", ""},
    {"mnuOnlineLog", "@mnuUDPLog", "UDP Log", ""},
    {"mnuOnlineLog", "acUploadToAll", "Upload changes to all logs", ""},
    {"mnuHelp", "MenuItem17", "Help index", "Alt+H"},
    {"mnuHelp", "acHotkeys", "Keys and shortcuts", ""},
    {"mnuHelp", "mnuCheckNewVersion", "Check for new version...", ""},
    {"mnuHelp", "acAbout", "About", ""},
};

// Reads one character per byte, so the table texts have to stay within Latin-1; a UTF-8 literal
// with accents would come out garbled.
QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// Accepts a null window and then does nothing, so a menu entry for a window that does not exist is
// harmless. The pointer is passed back unchanged; front also lifts the window above its siblings.
template <typename T> T *Shown(T *window, bool front)
{
    if (window) {
        window->show();
        if (front)
            window->raise();
    }
    return window;
}

} // namespace

// Searches the whole child tree of the window by object name and gives null when nothing matches.
// Actions made by ConnectMenu are found too, since they are parented to the window.
QAction *TfrmNewQSO::Action(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Builds the bar in stages that depend on each other: collect or create the menus, empty them, put
// them on the bar, fill them from cEntries, then connect the handlers to the actions that now
// exist. Call it once per window: the submenus, the time button and the upload connections are
// made anew on each call.
void TfrmNewQSO::ConnectMenu()
{
    QMenuBar *bar = menuBar();
    // Object name to menu, for top menus and submenus alike. Every name used in the tables must be
    // entered before the loop over cEntries, as operator[] silently adds a null pointer for a
    // missing one.
    std::map<QString, QMenu *> menus;
    for (const TMenuDef &def : cMenus) {
        QMenu *menu = findChild<QMenu *>(L(def.Name));
        // A menu the window already has is kept and only gets its title from the table; a new one
        // belongs to the bar.
        if (!menu) {
            menu = new QMenu(L(def.Title), bar);
            menu->setObjectName(L(def.Name));
        }
        menu->setTitle(L(def.Title));
        menus[L(def.Name)] = menu;
    }
    for (const TMenuEntry &sub : cSubmenus) {
        // The parent is looked up in the map, so the top menus must be registered first.
        auto *menu = new QMenu(L(sub.Caption), menus[L(sub.Menu)]);
        menu->setObjectName(L(sub.Name));
        menus[L(sub.Name)] = menu;
    }
    // This submenu comes from the form, so it is only registered here to let the
    // "@mnuShowBandMapGfx" row find it.
    menus[QStringLiteral("mnuShowBandMapGfx")] = ui->mnuShowBandMapGfx;
    // The menus are laid out anew in the order of the table.
    for (QAction *action : bar->actions())
        bar->removeAction(action);
    // The graphical band maps' entries are that submenu's own.
    for (auto &[name, menu] : menus)
        if (name != QLatin1String("mnuShowBandMapGfx"))
            for (QAction *action : menu->actions())
                menu->removeAction(action);
    for (const TMenuDef &def : cMenus) {
        QMenu *menu = menus[L(def.Name)];
        bar->addMenu(menu);
        // A hidden menu is still added, so its place on the bar is fixed and it can be shown later
        // without rebuilding.
        menu->menuAction()->setVisible(def.Visible);
    }
    // Hiding the menu's own action also hides the "@mnuGraphStat" row added below, because addMenu
    // inserts this same action.
    menus[QStringLiteral("mnuGraphStat")]->menuAction()->setVisible(false);

    for (const TMenuEntry &entry : cEntries) {
        QString name = L(entry.Name);
        if (name.startsWith(QLatin1Char('@'))) {
            // The marker is cut off for the lookup: "@mnuZorvan" becomes "mnuZorvan". Such a row
            // has no action of its own, hence the continue.
            menus[L(entry.Menu)]->addMenu(menus[name.mid(1)]);
            continue;
        }
        QAction *action = Action(name);
        if (!action) {
            action = new QAction(this);
            action->setObjectName(name);
            // Adding it to the window as well lets the shortcut work there independently of the
            // menu that holds the entry.
            addAction(action);
        }
        action->setText(L(entry.Caption));
        action->setShortcut(QKeySequence(L(entry.Shortcut)));
        menus[L(entry.Menu)]->addAction(action);
        if (entry.Hidden)
            action->setVisible(false);
    }

    // The entries whose handler is set here; the others keep the one their
    // own part of the window connected.
    using THandler = std::function<void()>;
    // The lambdas read the global window pointers when the entry is triggered, not now, so a
    // window created after this call is still reached. Every name listed must also be in cEntries,
    // which guarantees that the action exists when the loop below looks it up.
    const std::pair<const char *, THandler> handlers[] = {
        {"mnuQSOList", [this] { mnuQSOListClick(); }},
        {"acLongNote", [this] { acLongNoteExecute(); }},
        {"acCWMessages", [this] { acCWMessagesExecute(); }},
        {"acReloadCW", [this] { InitCWKeyer(); }},
        {"MenuItem45", [this] { MenuItem45Click(); }},
        {"acCommentToCallsign",
         [this] {
             // The hook is tested at each click, so it may be set after the menu was built; until
             // then the user gets the notice instead.
             if (RunCommentToCallsign)
                 RunCommentToCallsign(this);
             else
                 ShowNotAvailable(QStringLiteral("Comment to callsigns"), this);
         }},
        {"acRefreshTRX", [this] { acRefreshTRXExecute(); }},
        {"acTune", [this] { acTuneExecute(); }},
        {"acContest", [] { Shown(frmContest, false); }},
        {"acCWType", [this] { acCWTypeExecute(); }},
        {"acCWFKey", [this] { acCWFKeyExecute(); }},
        {"acRbnControl", [] { Shown(frmRbnControl, true); }},
        {"acRotControl", [] { Shown(frmRotControl, false); }},
        {"acGrayline", [] { Shown(frmGrayline, true); }},
        {"acReminder",
         [this] {
             if (OpenReminder)
                 OpenReminder();
             else
                 ShowNotAvailable(QStringLiteral("Reminder"), this);
         }},
        {"acSCP", [] { Shown(frmSCP, false); }},
        {"acLocatorMap", [] { Shown(frmWorkedGrids, false); }},
        {"acXplanet", [] { dmUtils->RunXplanet(); }},
        {"acQSOList", [] { Shown(frmMain, false); }},
        {"acDXCCCfm",
         [this] {
             TfrmDXCCStat stat(this);
             stat.exec();
         }},
        {"acWAZCfm",
         [this] {
             TfrmWAZITUStat stat(this);
             // StatKind selects the statistic and has to be set before exec, which returns only
             // when the dialog closes. The values used here are 0 for WAZ, 1 for ITU, 2 for WAC
             // and 3 for WAS.
             stat.StatKind = 0;
             stat.exec();
         }},
        {"acITUCfm",
         [this] {
             TfrmWAZITUStat stat(this);
             stat.StatKind = 1;
             stat.exec();
         }},
        {"mnuIOTA",
         [this] {
             TfrmIOTAStat stat(this);
             stat.exec();
         }},
        {"acWACCfm",
         [this] {
             TfrmWAZITUStat stat(this);
             stat.StatKind = 2;
             stat.exec();
         }},
        {"acWASCfm",
         [this] {
             TfrmWAZITUStat stat(this);
             stat.StatKind = 3;
             stat.exec();
         }},
        {"acBigSquare", [this] { acBigSquareExecute(); }},
        {"acCounty", [this] { acCountyExecute(); }},
        {"acQSOperMode", [this] { acQSOperModeExecute(); }},
        {"MenuItem17", [this] { MenuItem17Click(); }},
        {"acHotkeys", [this] { acHotkeysExecute(); }},
        {"mnuCheckNewVersion",
         [this] {
             if (StartVersionCheck)
                 StartVersionCheck(true);
             else
                 ShowNotAvailable(QStringLiteral("Check for new version..."), this);
         }},
    };
    for (const auto &[name, handler] : handlers) {
        QAction *action = Action(L(name));
        // Drops every earlier connection from this action's triggered signal to the window, so an
        // entry does not run twice per click.
        disconnect(action, &QAction::triggered, this, nullptr);
        // The handler is captured by value because the array ends with this function while the
        // connection lives on.
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    }
    // The speed button beside the times.
    auto *refreshTime = new QAction(QStringLiteral("Set Start time and End time to now"), this);
    refreshTime->setObjectName(QStringLiteral("acRefreshTime"));
    connect(refreshTime, &QAction::triggered, this, [this] { RunGuarded(this, [this] { StampStartTime(); }); });
    auto *sbtnRefreshTime = new QToolButton(this);
    sbtnRefreshTime->setObjectName(QStringLiteral("sbtnRefreshTime"));
    sbtnRefreshTime->setDefaultAction(refreshTime);
    // Must follow setDefaultAction, which copies the action's long caption onto the button and
    // would overwrite the star.
    sbtnRefreshTime->setText(QStringLiteral("*"));
    sbtnRefreshTime->setToolTip(refreshTime->text());
    PutBesideInCell(ui->edtEndTime, sbtnRefreshTime);

    // The position in this array is the service number given to StartOnlineLogUpload: 0 is
    // acUploadToZorvan, 3 is acUploadToUDPLog. Reordering the names would send an entry's upload
    // to another service.
    const char *uploads[4] = {"acUploadToZorvan", "acUploadToClubLog", "acUploadToHrdLog", "acUploadToUDPLog"};
    for (int service = 0; service < 4; ++service) {
        QAction *action = Action(L(uploads[service]));
        connect(action, &QAction::triggered, this, [this, service, action] {
            RunGuarded(this, [&] {
                if (StartOnlineLogUpload)
                    StartOnlineLogUpload(service, false);
                else
                    ShowNotAvailable(action->text(), this);
            });
        });
    }
}

// Brings the window to the front with the focus, whereas the acQSOList entry merely shows it.
void TfrmNewQSO::mnuQSOListClick()
{
    if (!frmMain)
        return;
    // show() alone would leave a minimized window minimized.
    if (frmMain->isMinimized())
        frmMain->showNormal();
    frmMain->show();
    frmMain->raise();
    frmMain->activateWindow();
}

void TfrmNewQSO::acLongNoteExecute()
{
    if (!RunLongNoteDialog) {
        ShowNotAvailable(QStringLiteral("Show/edit long note"), this);
        return;
    }
    QString note;
    bool isNew = false;
    // isNew comes from this read and is handed back unchanged to SaveLongNote, so the two calls
    // belong together. When the dialog returns false nothing is written.
    dmSqlUserData->GetLongNote(note, isNew);
    if (RunLongNoteDialog(this, note))
        dmSqlUserData->SaveLongNote(note, isNew);
}

void TfrmNewQSO::acCWMessagesExecute()
{
    if (!RunCWMessagesDialog) {
        ShowNotAvailable(QStringLiteral("CW Messages"), this);
        return;
    }
    // The labels are refreshed only when the dialog reports true.
    if (RunCWMessagesDialog(this))
        UpdateFKeyLabels();
}

void TfrmNewQSO::MenuItem45Click()
{
    // Without a keyer the user is not even asked for the bytes.
    if (!CWKeyer)
        return;
    QString hex;
    if (!InputQuery(QStringLiteral("Send hex commands to Win/K3NG keyer"),
                    QStringLiteral("Type in comma separated hex bytes 00-ff (can be: 0xff, xff or ff)"), hex, this))
        return;
    // Tested again because the keyer may have gone while the input box was open. The whole text is
    // upper-cased, prefix included: "0xff,1b" is passed on as "0XFF,1B".
    if (CWKeyer)
        CWKeyer->SendHex(hex.toUpper());
}

void TfrmNewQSO::acRefreshTRXExecute()
{
    if (frmTRXControl)
        frmTRXControl->InitializeRig();
    // Runs even when there is no TRX control window.
    tmrRadio->start();
    // The rotator's own timer starts with its initialisation once that
    // window exists.
    if (InitializeRotor)
        InitializeRotor();
}

void TfrmNewQSO::acTuneExecute()
{
    if (!CWKeyer)
        return;
    // Tuning lasts as long as the message box below stays open; closing it in any way leads on to
    // TuneOff.
    CWKeyer->TuneOn();
    ShowMessage(QStringLiteral("Tuning started .... ") + QStringLiteral("\r\n\r\n") + QStringLiteral("OK to abort"),
                this);
    // The keyer may have been replaced while the box was open.
    if (CWKeyer)
        CWKeyer->TuneOff();
}

void TfrmNewQSO::acCWTypeExecute()
{
    Shown(frmCWType, false);
    // The window is already shown at this point, with or without a keyer. The braces are needed:
    // without them the else would belong to the inner test, and the notice would appear for a
    // missing hook instead of a missing keyer.
    if (CWKeyer) {
        if (SetCWTypeSpeed)
            SetCWTypeSpeed(CWKeyer->GetSpeed());
    } else
        MessageDlg(QStringLiteral("Info ..."), cNoKeyer, mtInformation, mbOK, this);
}

void TfrmNewQSO::acCWFKeyExecute()
{
    // Done before showing, so the window opens with the current labels.
    UpdateFKeyLabels();
    Shown(frmCWKeys, false);
}

void TfrmNewQSO::MenuItem17Click()
{
    OpenHelpPage(QStringLiteral("index.html"));
}

void TfrmNewQSO::acHotkeysExecute()
{
    OpenHelpPage(QStringLiteral("h20.html"));
}

namespace {

// Shown modally while held in its global; the global is cleared however
// the window ends.
template <typename T> void RunHeldModal(QWidget *owner, T *&global)
{
    // T is deduced from the global passed in, so the declared type of that pointer decides which
    // dialog class is created.
    std::unique_ptr<T> stat(new T(owner));
    global = stat.get();
    // Declared after stat on purpose: locals are destroyed in reverse order, so the global is null
    // before the dialog is deleted, and no code run from the dialog's destructor finds a
    // half-destroyed object through it. This holds for an exception out of exec as well.
    struct TClear
    {
        // A reference to the global itself; a copy of the pointer would leave the global dangling.
        T *&Global;
        ~TClear() { Global = nullptr; }
    } clear{global};
    stat->exec();
}

} // namespace

void TfrmNewQSO::acBigSquareExecute()
{
    RunHeldModal(this, frmBigSquareStat);
}

void TfrmNewQSO::acCountyExecute()
{
    RunHeldModal(this, frmCountyStat);
}

void TfrmNewQSO::acQSOperModeExecute()
{
    TfrmGraphStat::ShowQsoPerMode(this);
}
