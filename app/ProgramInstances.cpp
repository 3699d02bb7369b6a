/*
 * Builds the program's long-lived modules and windows in a fixed order, stores each in its global
 * pointer and joins them through static callback hooks, so that one window can reach another
 * without holding it. Each creation also records a destroyer, and Release runs these in reverse,
 * so a later instance can rely on the earlier ones until it is gone. Hooks either look up a global
 * at the time of the call or capture the instance they serve. Release first stops background work,
 * then frees the instances, then clears the static hooks, which would otherwise outlive their
 * targets. The log manager's hooks and the guard around the program's run are set up at the end.
 */
#include "app/ProgramInstances.h"

#include "contest/frmContest.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "contest/frmxfldigi.h"
#include "contest/UsStates.h"
#include "core/MyIni.h"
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
#include "data/dmSqlUpload.h"
#include "data/dmSqlUserData.h"
#include "data/frmBackupProgress.h"
#include "data/frmCopyToSqlite.h"
#include "data/frmDBConnect.h"
#include "data/frmRestoreLog.h"
#include "data/frmDbSqlSel.h"
#include "data/frmProgress.h"
#include "data/frmWorking.h"
#include "logging/dmSatellite.h"
#include "platform/ui/MessageDlg.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "logging/frmCallbook.h"
#include "logging/frmFilter.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "logging/frmQSODetails.h"
#include "logging/frmQTHProfiles.h"
#include "statistics/frmDOKStat.h"
#include "statistics/frmWAZITUStat.h"
#include "logging/UpdateChecks.h"
#include "logging/WindowLinks.h"
#include "logging/frmReminder.h"
#include "platform/ui/PlaceholderWindow.h"
#include "preferences/frmPreferences.h"
#include "qsl/dmLogUpload.h"
#include "qsl/dmMembership.h"
#include "qsl/frmLogUploadStatus.h"
#include "qsl/frmImportLoTWWeb.h"
#include "qsl/frmExLabelPrint.h"
#include "qsl/frmImportProgress.h"
#include "qsl/frmQSLMgr.h"
#include "qsl/RigReport.h"
#include "qsl/frmeQSLDownload.h"
#include "qsl/frmeQSLUpload.h"
#include "spots/dmDXCluster.h"
#include "spots/BandMapFeed.h"
#include "spots/BandMapWindows.h"
#include "spots/frmBandMap.h"
#include "spots/frmBandMapGfx.h"
#include "spots/frmCallAlert.h"
#include "spots/frmDXCluster.h"
#include "spots/frmGrayline.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmPropagation.h"
#include "spots/RbnConnection.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnMonitor.h"
#include "spots/frmRbnFilter.h"
#include "logging/frmSelectDXCC.h"
#include "platform/db/SQLQuery.h"
#include "station/fraCWKeys.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "station/frmRotControl.h"
#include "station/frmKeyTexts.h"
#include "station/frmTRXControl.h"
#include "station/frmDefaultFreq.h"
#include "station/frmEnterFreq.h"
#include "station/frmFreq.h"
#include "station/frmNewQSODefValues.h"
#include "station/frmSplitSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>

#include <cmath>
#include <type_traits>

namespace {

// Creates one instance, stores it in its global and arranges its release.
template <typename T>
void Create(TProgramInstances &self, std::vector<std::function<void()>> &destroyers, T *&global,
            const char *name, std::function<T *()> make = {})
{
    // A type without a default constructor has to come with a factory: the compile-time branch
    // keeps "new T()" from being compiled for it. For other types the factory is optional and wins
    // when given.
    T *instance = nullptr;
    if constexpr (std::is_default_constructible_v<T>)
        instance = make ? make() : new T();
    else
        instance = make();
    // The global is set only once construction has finished. A constructor or factory that throws
    // leaves no entry in CreationOrder and no destroyer, so Release has nothing to undo for it.
    global = instance;
    self.CreationOrder << QString::fromLatin1(name);
    // Captures the global by reference, as it must be changed later, and the instance by value, as
    // the global might name something else by then.
    destroyers.push_back([&global, instance] {
        // The global becomes null before the delete, so hooks that check it while the destructor
        // runs already see the instance as gone. A global that has been pointed elsewhere is left
        // alone.
        if (global == instance)
            global = nullptr;
        delete instance;
    });
}

} // namespace

TProgramInstances::TProgramInstances(const QStringList &arguments)
{
    // A creation that fails frees those made before it: no global is left
    // pointing at a half-built run.
    try {
        CreateAll(arguments);
    } catch (...) {
        // The language runs no destructor for an object whose constructor throws, so the clean-up
        // has to be called here. If TdmData's constructor throws, for example, nine destroyers are
        // on the list: the QSO window's and those of the eight SQL modules.
        Release();
        throw;
    }
}

// The order of the Create calls is also the order of release, read backwards. Moving a line
// changes which instances exist while another one is built and which are still there while it is
// freed.
void TProgramInstances::CreateAll(const QStringList &arguments)
{
    auto &d = Destroyers;
    // Made first and therefore freed last. Hooks set further down test this pointer before use
    // because they may be called while the instances are being released.
    Create(*this, d, frmNewQSO, "frmNewQSO");
    TPlaceholderWindow::SetMainWindow(frmNewQSO);
    Create(*this, d, dmSqlUserData, "dmSqlUserData");
    Create(*this, d, dmSqlUpload, "dmSqlUpload");
    Create(*this, d, dmSqlQsl, "dmSqlQsl");
    Create(*this, d, dmSqlRef, "dmSqlRef");
    Create(*this, d, dmSqlImpExp, "dmSqlImpExp");
    Create(*this, d, dmSqlStat, "dmSqlStat");
    Create(*this, d, dmSqlQso, "dmSqlQso");
    Create(*this, d, dmSqlSchema, "dmSqlSchema");
    // The first-start storage dialog answers the data module's question.
    TfrmDbSqlSel::InstallAskBackendDialog();
    // Both installs stand before the data module's creation, so its constructor already finds the
    // two hooks set.
    TfrmWorking::InstallWorkingWindow();
    // Capturing the arguments by reference is enough, because Create calls the factory at once and
    // does not keep it.
    Create<TdmData>(*this, d, dmData, "dmData", [&arguments] { return new TdmData(arguments); });
    Create(*this, d, dmLogUpload, "dmLogUpload");
    Create(*this, d, frmMain, "frmMain");
    // The QSO-before popup shows the card through the log window's viewer.
    TfrmNewQSO::ViewEQSL = [](const QString &date, const QString &timeOn, const QString &call, const QString &band,
                              const QString &mode) {
        if (frmMain)
            frmMain->ViewEQSL(date, timeOn, call, band, mode);
    };
    Create<TdmUtils>(*this, d, dmUtils, "dmUtils", [] {
        auto *utils = new TdmUtils();
        // Create would set the global only after the factory returns. It is set here already so
        // that code reached from the following steps can go through dmUtils; Create then stores
        // the same pointer again.
        dmUtils = utils;
        InstallDataHooks(utils);
        utils->LoadModeConversionFiles(true);
        // This reader and the next three use dmData without a check. That rests on the creation
        // order: dmUtils is made after dmData and freed before it, and these hooks are members of
        // dmUtils.
        utils->HomeFolder = [] { return dmData->HomeDir; };
        utils->ZipCodeFolder = [] { return dmData->ZipCodeDir; };
        utils->OpenLogDatabaseName = [] { return dmData->LogDatabase; };
        utils->OpenLogName = [] {
            const int nr = dmData->GetCurrentLogNr();
            // A number of zero or less gives an empty name without asking for one; number 3 gives
            // the name of log 3.
            return nr > 0 ? dmData->GetLogName(nr) : QString();
        };
        utils->HookThemeChange();
        return utils;
    });
    Create<TdmDXCC>(*this, d, dmDXCC, "dmDXCC", [] {
        auto *dxcc = new TdmDXCC();
        // Goes through the global, which Create fills after this factory returns, so the hook can
        // be used from then on and not during the construction above.
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        TdmData::RunImportJob = [](int job, const QString &comment, const QString &dir, const QString &fileName) {
            // The job window may run while the program starts; the window
            // that had the keyboard gets it back, so typing goes on there.
            QPointer<QWidget> active = QApplication::activeWindow();
            // No window is active while the program is still starting or another application is in
            // front. The QSO window then serves as the owner, provided it is visible.
            if (!active && frmNewQSO && frmNewQSO->isVisible())
                active = frmNewQSO;
            // Guarded pointers, because either widget may be destroyed while the job window runs;
            // they then read as null and the restore below skips them.
            QPointer<QWidget> focus = QApplication::focusWidget();
            RunJobWindow(active, job, comment, dir, fileName);
            // A window that was closed or hidden during the job is not brought back. Activation
            // comes before the focus, since a widget receives keys only in the active window.
            if (active && active->isVisible()) {
                active->activateWindow();
                if (focus && focus->isVisible())
                    focus->setFocus(Qt::OtherFocusReason);
            }
        };
        return dxcc;
    });
    Create(*this, d, dmDXCluster, "dmDXCluster");
    Create<TfrmGrayline>(*this, d, frmGrayline, "frmGrayline", [] {
        auto *grayline = new TfrmGrayline();
        // The hooks below are static and can outlive the map. The guarded pointer turns null when
        // the map is destroyed, which makes them do nothing.
        QPointer<TfrmGrayline> map(grayline);
        TfrmGrayline::QsoFrequencyText = [] {
            // The box is looked up by its object name. If that name changes in the QSO window, the
            // result is silently an empty text.
            const auto *freq = frmNewQSO ? frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbFreq")) : nullptr;
            return freq ? freq->currentText() : QString();
        };
        TfrmGrayline::OwnLocator = [] { return frmNewQSO ? frmNewQSO->MyLocator : QString(); };
        TfrmGrayline::ForceBeamRedraw = [] {
            // No compass azimuth is -1, so whatever the rotor reports next differs from the
            // remembered value.
            if (frmRotControl)
                frmRotControl->LastBeamAzimuth = -1;
        };
        TfrmNewQSO::UpdateGraylineMap = [map](const QString &myLocator) {
            if (map)
                map->UpdateHomePosition(myLocator);
        };
        TfrmNewQSO::DrawGraylinePathsToDx = [map](const QString &lat, const QString &lon, const QString &dxcc) {
            if (!map)
                return;
            // The target has to be stored before the drawing call, which takes no arguments.
            map->DxLatText = lat;
            map->DxLonText = lon;
            map->DxPrefix = dxcc;
            map->DrawPathsToDX();
        };
        TfrmNewQSO::SaveGraylinePosition = [map] {
            if (map)
                map->SaveWindowPosition();
        };
        TfrmPreferences::GraylineRedraw = [map] {
            if (!map)
                return;
            // The settings are loaded first so that the timer's handler, called directly here
            // instead of waiting for the next tick, works with the new values.
            map->LoadSettings();
            map->tmrGrayLineTimer();
        };
        TfrmPreferences::GraylineLoadSettings = [map] {
            if (map)
                map->LoadSettings();
        };
        // The window's address is the key of this subscription; the same key takes it out again
        // when the window is destroyed. Of the rig's state the map keeps only the band.
        TfrmTRXControl::RigStateToBandMaps.Add(grayline, [map](const QString &band, double, const QString &) {
            if (map)
                map->RigBand = band;
        });
        // Qt emits this signal from the base destructor, when the form's own part is already gone.
        // The raw pointer is therefore used as a key and not to call the window.
        QObject::connect(grayline, &QObject::destroyed, [grayline] {
            TfrmTRXControl::RigStateToBandMaps.Remove(grayline);
            TfrmNewQSO::UpdateGraylineMap = nullptr;
            TfrmNewQSO::DrawGraylinePathsToDx = nullptr;
            TfrmNewQSO::SaveGraylinePosition = nullptr;
            TfrmPreferences::GraylineRedraw = nullptr;
            TfrmPreferences::GraylineLoadSettings = nullptr;
        });
        return grayline;
    });
    Create(*this, d, frmCallbook, "frmCallbook");
    Create(*this, d, frmTRXControl, "frmTRXControl");
    Create<TfrmDXCluster>(*this, d, frmDXCluster, "frmDXCluster", [] {
        auto *cluster = new TfrmDXCluster();
        TfrmNewQSO::StopAllClusterConnections = [cluster] { cluster->StopAllConnections(); };
        TfrmDXCluster::RunPreferencesAction = [] {
            if (frmNewQSO)
                frmNewQSO->acPreferencesExecute();
        };
        // The preferences dialog passes itself or another widget as owner, and the dialogs opened
        // here return no answer to it.
        TfrmPreferences::RunCallAlert = [](QWidget *owner) { TfrmCallAlert::Run(owner); };
        TfrmPreferences::RunQTHProfiles = [](QWidget *owner) { TfrmQTHProfiles::Run(owner); };
        TfrmPreferences::ClusterLoadSettings = [cluster] { cluster->LoadSettings(); };
        return cluster;
    });
    Create(*this, d, frmQSODetails, "frmQSODetails");
    Create<TfrmBandMap>(*this, d, frmBandMap, "frmBandMap", [] {
        auto *bandMap = new TfrmBandMap();
        QPointer<TfrmBandMap> map(bandMap);
        // The text band map's hooks hold a guarded pointer, so a call that arrives after the
        // window is gone is dropped.
        TfrmNewQSO::BandMapAddWorked = [map](const QString &call, const QString &mode, const QString &band) {
            if (map)
                map->AddWorked(call, mode, band);
        };
        TfrmNewQSO::AddToTextBandMap = [map](double kHz, const QString &call, const QString &mode,
                                             const QString &band, const QString &split, double latitude,
                                             double longitude, int textColor, int backColor, bool starred,
                                             bool lotw, bool eqsl) {
            // The colours arrive as signed integers and keep their bit pattern in the conversion:
            // -1 becomes 4294967295, all 32 bits set.
            if (map)
                map->AddToBandMap(kHz, call, mode, band, split, latitude, longitude, quint32(textColor),
                                  quint32(backColor), starred, lotw, eqsl);
        };
        bandMap->OnSpotClick = [](QObject *, const QString &call, const QString &mode, qint64 freq) {
            // The spot's frequency is a whole number of ten-thousandths: 140255000 is handed on as
            // 14025.5.
            if (frmNewQSO)
                frmNewQSO->NewQSOFromBandMap(call, mode, double(freq) / 10000.0);
        };
        TfrmTRXControl::RigStateToBandMaps.Add(bandMap, [map](const QString &band, double kHz, const QString &mode) {
            if (!map)
                return;
            // The same scale as in the spot click, the other way: 14025.5 becomes 140255000.
            // Rounding matters, because a product that lands just below a whole number would lose
            // one unit if it were cut off.
            map->RigFreq = std::llround(kHz * 10000.0);
            map->RigMode = mode;
            map->RigBand = band;
        });
        TfrmPreferences::BandMapLoadSettings = [map] {
            if (map)
                map->LoadSettings();
        };
        TfrmPreferences::BandMapLoadFonts = [map] {
            if (map)
                map->LoadFonts();
        };
        // Takes back what this factory put into other classes' static hooks and the rig
        // subscription, at the moment the window goes and whoever deletes it.
        QObject::connect(bandMap, &QObject::destroyed, [bandMap] {
            TfrmPreferences::BandMapLoadSettings = nullptr;
            TfrmPreferences::BandMapLoadFonts = nullptr;
            TfrmTRXControl::RigStateToBandMaps.Remove(bandMap);
            TfrmNewQSO::BandMapAddWorked = nullptr;
            TfrmNewQSO::AddToTextBandMap = nullptr;
        });
        return bandMap;
    });
    // Release undoes these links with UnlinkLoggingWindows after the instances are freed.
    LinkLoggingWindows();
    // The graphical band maps: the spot feed, their menu in the QSO window,
    // the rig's state and the membership checks of the text band map.
    TfrmNewQSO::AddBandMapSpot = &AddBandMapSpot;
    TfrmNewQSO::RemoveBandMapSpot = &RemoveBandMapSpot;
    TfrmNewQSO::FillBandMapGfxChoice = [](QMenu *menu) { BandMapWindows.FillChoiceMenu(menu, {}); };
    TfrmNewQSO::OpenBandMapGfx = [](const QString &key) {
        TBandMapChoice choice;
        // A key that cannot be parsed opens nothing; the choice is used only after the parser has
        // accepted it.
        if (ParseBandMapChoice(key, choice))
            BandMapWindows.OpenBandMap(choice);
    };
    TfrmNewQSO::BringBandMapsGfxToFront = [] { BandMapWindows.BringAllToFront(); };
    TfrmNewQSO::CloseAllBandMapsGfx = [] { BandMapWindows.CloseAll(); };
    TfrmPreferences::BandMapGfxReloadSettings = [] { BandMapWindows.ReloadSettings(); };
    TfrmBandMap::QueueMemberCheck = [](const QString &call, const QString &date) {
        BandMapWindows.QueueMemberCheck(call, date);
    };
    TfrmBandMapGfx::QsoFreqText = [] {
        // Searched on each call and not kept, so the result follows the QSO window's current state
        // and is empty when the window is gone.
        const auto *freq = frmNewQSO ? frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbFreq")) : nullptr;
        return freq ? freq->currentText() : QString();
    };
    TfrmBandMapGfx::NewQSOFromSpot = [](const QString &call, const QString &freqKHz, const QString &mode,
                                        bool keepSpotMode) {
        // Passes the spot on through another hook, which may be empty at the time of the call.
        // Calling an empty std::function would throw, hence the test.
        if (TfrmNewQSO::NewQSOFromSpotLink)
            TfrmNewQSO::NewQSOFromSpotLink(call, freqKHz, mode, keepSpotMode);
    };
    TfrmBandMapGfx::FocusCallField = [] {
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
    };
    // Without a rig window the answer is 0.0, so callers have to treat zero as no known frequency.
    TfrmBandMapGfx::RigFreqMHz = [] { return frmTRXControl ? frmTRXControl->GetFreqMHz() : 0.0; };
    TfrmBandMapGfx::SetModeFreq = [](const QString &mode, const QString &freqKHz) {
        if (frmTRXControl)
            frmTRXControl->SetModeFreq(mode, freqKHz);
    };
    TfrmBandMapGfx::QsoModeText = [] {
        const auto *mode = frmNewQSO ? frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbMode")) : nullptr;
        return mode ? mode->currentText() : QString();
    };
    // BandMapWindows is not created here and has no destroyer, so no destroyed signal ends this
    // subscription. Release removes it by the same address.
    TfrmTRXControl::RigStateToBandMaps.Add(&BandMapWindows, [](const QString &band, double kHz, const QString &mode) {
        BandMapWindows.SetRigFreq(band, kHz, mode);
    });
    Create(*this, d, frmPropagation, "frmPropagation");
    TfrmPreferences::RefreshPropagation = [] {
        if (frmPropagation)
            frmPropagation->RefreshPropagation();
    };
    // The CW windows reach the QSO window through the strip's link; the QSO
    // window refreshes both strips and the type window's speed box.
    {
        // The link is filled in a local and assigned whole further down, before the first CW
        // window is created, so a strip does not meet a half-filled one.
        TfraCWKeys::TNewQSOLink cw;
        // The key is passed by reference through the link, so a change the QSO window makes to it
        // is seen by the strip that sent it.
        cw.FormKeyDown = [](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
            if (frmNewQSO)
                frmNewQSO->FormKeyDown(sender, key, shift);
        };
        cw.FormKeyUp = [](int &key, Qt::KeyboardModifiers shift) {
            if (frmNewQSO)
                frmNewQSO->FormKeyUp(key, shift);
        };
        cw.FormKeyPress = [](QChar &key) {
            if (frmNewQSO)
                frmNewQSO->FormKeyPress(key);
        };
        cw.FocusCallField = [] {
            if (TfrmNewQSO::FocusCallFieldLink)
                TfrmNewQSO::FocusCallFieldLink();
        };
        cw.Keyer = []() -> TCWDevice * { return frmNewQSO ? frmNewQSO->CWKeyer : nullptr; };
        cw.Mode = [] {
            const auto *mode = frmNewQSO ? frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbMode")) : nullptr;
            return mode ? mode->currentText() : QString();
        };
        // Without a QSO window the macros get a default-made record instead of a null pointer, so
        // the strip needs no check of its own.
        cw.MacroQso = [] { return frmNewQSO ? frmNewQSO->CWMacroQso() : TCWMacroQso{}; };
        cw.SetStatusPanelText = [](int panel, const QString &text) {
            if (frmNewQSO)
                frmNewQSO->SetStatusPanelText(panel, text);
        };
        cw.PotSpeed = [] {
            // Rig 1 is assumed until the hook for the rig number is set. The number picks the
            // settings section: rig 2 reads "CW2".
            const int rig = TfrmNewQSO::RigNumber ? TfrmNewQSO::RigNumber() : 1;
            const QString section = QStringLiteral("CW") + QString::number(rig);
            // The order of the tests counts: without a settings store nothing is read, and the pot
            // setting is looked at only when the keyer type is 1. A missing type reads as 0 and a
            // missing flag as false, so the answer is then no.
            return ConfigIni
                   && ConfigIni->ReadInteger(section, TdmUtils::PlatformKey(QStringLiteral("Type")), 0) == 1
                   && ConfigIni->ReadBool(section, TdmUtils::PlatformKey(QStringLiteral("PotSpeed")), false);
        };
        cw.SetContestCqLabels = [](const QString &mode, const QString &freqKHz) {
            // The target hook is set later, when the contest window is created. It is tested at
            // each call, so pressing the key before that does nothing.
            if (TfrmNewQSO::SetContestCqLabels)
                TfrmNewQSO::SetContestCqLabels(mode, freqKHz);
        };
        TfraCWKeys::NewQSO = cw;
        TfrmNewQSO::UpdateCWKeyLabels = [] {
            // Neither strip window exists yet when this hook is set, and the two are created at
            // different points, so each is tested by itself.
            if (frmCWType)
                frmCWType->Strip()->UpdateFKeyLabels();
            if (frmCWKeys)
                frmCWKeys->Strip()->UpdateFKeyLabels();
        };
        TfrmNewQSO::SetCWTypeSpeed = [](int speed) {
            if (frmCWType)
                frmCWType->ShowKeyerSpeed(speed);
        };
    }
    Create(*this, d, frmCWKeys, "frmCWKeys");
    TfrmNewQSO::RunCWMessagesDialog = [](QWidget *owner) { return TfrmKeyTexts::Run(owner); };
    TfrmPreferences::RunKeyTexts = [](QWidget *owner) {
        // The dialog stands first in the condition so that it opens in either case. The labels are
        // refreshed only when it returns true and the QSO window exists.
        if (TfrmKeyTexts::Run(owner) && frmNewQSO)
            frmNewQSO->UpdateFKeyLabels();
    };
    Create(*this, d, frmSCP, "frmSCP");
    Create<TfrmRotControl>(*this, d, frmRotControl, "frmRotControl", [] {
        auto *rot = new TfrmRotControl();
        QPointer<TfrmRotControl> window(rot);
        // As with the CW strip, the link is collected in a local and assigned in one step. Its
        // members ask the globals on each call and give an empty text when the QSO window is gone.
        TfrmRotControl::TNewQSOLink link;
        link.LastAzimuth = [] { return frmNewQSO ? frmNewQSO->LastAzimuth : QString(); };
        link.MyLocator = [] { return frmNewQSO ? frmNewQSO->MyLocator : QString(); };
        link.FocusCallField = [] {
            if (TfrmNewQSO::FocusCallFieldLink)
                TfrmNewQSO::FocusCallFieldLink();
        };
        link.Preferences = [] {
            if (frmNewQSO)
                frmNewQSO->acPreferencesExecute();
        };
        TfrmRotControl::NewQSO = link;
        TfrmRotControl::BeamShown = [] {
            // A hidden map counts as no beam shown, whatever its menu item says.
            if (!frmGrayline || !frmGrayline->isVisible())
                return false;
            const auto *item = frmGrayline->findChild<QAction *>(QStringLiteral("pumShowBeamPath"));
            // The item is found by its object name; if it is missing, the beam counts as switched
            // off.
            return item && item->isChecked();
        };
        TfrmRotControl::DrawBeam = [](double lon, double lat, double lengthKm, int azimuth) {
            if (!frmGrayline)
                return;
            // The map draws between two points, so the far end is first worked out from the start,
            // the length and the azimuth. BeamEndPoint writes it into the two variables, longitude
            // before latitude.
            double endLon = 0, endLat = 0;
            TfrmGrayline::BeamEndPoint(lon, lat, lengthKm, azimuth, endLon, endLat);
            frmGrayline->DrawGreatCircle(lon, lat, endLon, endLat, 2);
        };
        // One closure serves both the QSO window and the preferences. Each hook holds its own
        // copy, with its own guarded pointer to the rotor window.
        auto init = [window] {
            if (window)
                window->InitializeRotor();
        };
        TfrmNewQSO::InitializeRotor = init;
        TfrmPreferences::InitializeRotor = init;
        QObject::connect(rot, &QObject::destroyed, [] {
            TfrmNewQSO::InitializeRotor = nullptr;
            TfrmPreferences::InitializeRotor = nullptr;
            TfrmRotControl::BeamShown = nullptr;
            TfrmRotControl::DrawBeam = nullptr;
            // Assigning an empty link drops all its callbacks at once, including those that were
            // not listed here.
            TfrmRotControl::NewQSO = {};
        });
        return rot;
    });
    Create<TfrmLogUploadStatus>(*this, d, frmLogUploadStatus, "frmLogUploadStatus", [] {
        auto *upload = new TfrmLogUploadStatus();
        // The upload hooks capture the window itself and not a guarded pointer, so they hold only
        // while it lives. Release clears them after the instances are freed.
        TfrmNewQSO::StartOnlineLogUpload = [upload](int service, bool silent) {
            upload->UploadDataToOnlineLog(service, silent);
        };
        TfrmNewQSO::OnlineLogUploadRunning = [upload] { return upload->Running.load(); };
        TdmData::LogOpenHooks.StopUpload = [upload] { upload->StopUpload(); };
        // The upload module was created earlier, so its hook can be filled now. Only the
        // function's address is taken; the satellite module itself is created further down.
        if (dmLogUpload)
            dmLogUpload->SatMode = &TdmSatellite::GetSatMode;
        return upload;
    });
    Create(*this, d, frmCWType, "frmCWType");
    Create(*this, d, frmRbnControl, "frmRbnControl");
    TfrmNewQSO::ConnectToRbn = [] {
        if (frmRbnControl)
            frmRbnControl->ConnectToRbn();
    };
    TfrmNewQSO::DisconnectFromRbn = [] {
        if (frmRbnControl)
            frmRbnControl->DisconnectFromRbn();
    };
    Create(*this, d, frmRbnMonitor, "frmRbnMonitor");
    TfrmPreferences::RbnLoadFilter = [] {
        if (frmRbnMonitor)
            frmRbnMonitor->LoadRbnFilter();
    };
    TfrmDOKStat::SelectProfile = &TfrmQTHProfiles::RunSelection;
    TfrmWAZITUStat::SelectProfile = &TfrmQTHProfiles::RunSelection;
    // The RBN filter's country buttons use the QSO window's country picker.
    TfrmRbnFilter::PickCountry = [](QWidget *owner, QString &prefix) {
        TfrmSelectDXCC picker(owner);
        // The picker lives on the stack, and the global names it only while the dialog runs. It is
        // reset straight after exec, or it would point at a dead object once this function
        // returns.
        frmSelectDXCC = &picker;
        if (auto *pages = picker.findChild<QTabWidget *>(QStringLiteral("pgDXCC")))
            pages->setCurrentIndex(0);
        const bool chosen = picker.exec() == QDialog::Accepted;
        frmSelectDXCC = nullptr;
        // A cancelled dialog, a missing module, a closed query and an empty one all return false
        // and leave the caller's prefix untouched.
        if (!chosen || !dmDXCC || !dmDXCC->qValid->Active() || dmDXCC->qValid->IsEmpty())
            return false;
        // Reads the record on which the query stands after the dialog has closed, so nothing may
        // move the query between exec and this line.
        prefix = dmDXCC->qValid->FieldByName(QStringLiteral("pref"))->AsString();
        return true;
    };
    Create(*this, d, frmWorkedGrids, "frmWorkedGrids");
    Create(*this, d, frmPropDK0WCY, "frmPropDK0WCY");
    Create(*this, d, frmReminder, "frmReminder");
    Create<TfrmContest>(*this, d, frmContest, "frmContest", [] {
        auto *contest = new TfrmContest();
        // F1 in the QSO window records where the CQ went out.
        TfrmNewQSO::SetContestCqLabels = [](const QString &, const QString &) {
            if (frmContest)
                frmContest->ShowLastCqFrequency();
        };
        // WSJT-X contest QSOs take the contest name the operator set there.
        TfrmNewQSO::ContestNameText = [] {
            // A contest window that exists but is hidden counts as no contest, so a name left in
            // its box is not used.
            if (!frmContest || !frmContest->isVisible())
                return QString();
            const auto *name = frmContest->findChild<QComboBox *>(QStringLiteral("cmbContestName"));
            return name ? name->currentText().trimmed() : QString();
        };
        // The two hooks capture nothing and test the global anyway. Clearing them here lets
        // callers that test the hook itself see that there is no contest window.
        QObject::connect(contest, &QObject::destroyed, [] {
            TfrmNewQSO::SetContestCqLabels = nullptr;
            TfrmNewQSO::ContestNameText = nullptr;
        });
        return contest;
    });
    Create(*this, d, frmxfldigi, "frmxfldigi");
    ConnectUsStatesToMonitor();
    Create(*this, d, dmMembership, "dmMembership");
    // The filter dialog's membership list: the clubs of the open log.
    TfrmFilter::Clubs = [] {
        std::vector<std::pair<QString, QString>> clubs;
        // Slots count from 1. Each gives one pair, an unused slot as well, so the entry at index 0
        // belongs to slot 1. Without a data module the loop does not start and the list is empty.
        for (int slot = 1; dmData && slot <= TdmData::cClubSlots; ++slot) {
            const TClub club = dmData->GetClub(slot);
            clubs.emplace_back(club.Name, club.Description);
        }
        return clubs;
    };
    Create(*this, d, dmSatellite, "dmSatellite");
    // Both reload hooks ask the global on each call, so an import that ends after the satellite
    // module is gone reloads nothing.
    TfrmImportProgress::ReloadSatellites = [] {
        if (dmSatellite)
            dmSatellite->LoadSatellites();
    };
    TfrmImportProgress::ReloadPropModes = [] {
        if (dmSatellite)
            dmSatellite->LoadPropModes();
    };
    Create(*this, d, frmProgress, "frmProgress");
    InstallLogManager();
    TfrmNewQSO::RunPreferences = [](QWidget *owner) {
        // The dialog is made anew for each call and lives on the stack; its settings reach other
        // windows through the static hooks set above. The return value is the dialog's result
        // code.
        TfrmPreferences dialog(owner);
        return dialog.exec();
    };
    // The job window and the LoTW and eQSL downloads.
    TfrmNewQSO::RunImportProgress = [](QWidget *owner, const QString &caption, int job) {
        RunJobWindow(owner, job, caption);
    };
    TfrmNewQSO::RunQSLManager = [](QWidget *owner, const QString &call, QString &via) {
        return TfrmQSLMgr::Run(owner, call, via);
    };
    TfrmExLabelPrint::DistanceText = [](const QString &myLoc, const QString &loc) {
        return frmMain ? frmMain->GetDistanceText(myLoc, loc, true) : QString();
    };
    TfrmTRXControl::ReportRigStatus = [](double freqKHz, const QString &mode) { ReportRigStatus(freqKHz, mode); };
    // The three download and upload windows forward to the QSO window's hook, looked up at the
    // time of the call, and drop the result code.
    TfrmImportLoTWWeb::RunPreferences = [](QWidget *owner) { TfrmNewQSO::RunPreferences(owner); };
    TfrmeQSLDownload::RunPreferences = [](QWidget *owner) { TfrmNewQSO::RunPreferences(owner); };
    TfrmeQSLUpload::RunPreferences = [](QWidget *owner) { TfrmNewQSO::RunPreferences(owner); };
    // The rig window's dialogs: enter frequency, band table, default
    // frequencies, pick lists, split offsets and the memories.
    if (dmUtils)
        dmUtils->EnterFreqDialog = [] { TfrmEnterFreq::Run(frmNewQSO); };
    // This hook gets no owner from its caller, so the window active at that moment becomes the
    // parent.
    TfrmPreferences::RunFreqEditor = [] { TfrmFreq::Run(QApplication::activeWindow()); };
    TfrmPreferences::RunDefaultFreqEditor = [](QWidget *owner) { TfrmDefaultFreq::Run(owner); };
    TfrmPreferences::RunSplitEditor = [](QWidget *owner) { TfrmSplitSettings::Run(owner); };
    TfrmPreferences::RunPickListEditor = [](const QString &desc, const QString &values) {
        return TfrmNewQSODefValues::Run(desc, values, QApplication::activeWindow());
    };
    TfrmPreferences::RunRadioMemories = [](QWidget *) {
        if (frmTRXControl)
            frmTRXControl->acAddModMemExecute(false);
    };
}

TProgramInstances::~TProgramInstances()
{
    Release();
}

// Works for a complete set and for a partial one after a failed start: pointers are tested before
// use, and the destroyer list holds just what was made. Work in the background has to end before
// the first instance is freed, and the static hooks are cleared last.
void TProgramInstances::Release()
{
    // The QSO window goes first at the end of a run in the toolkit too; here
    // the reverse order keeps every module alive while a later one is freed.
    // The log-check thread asks the data module's cache: it stops first.
    BandMapWindows.Shutdown();
    // A callbook lookup uses dmUtils and the settings store.
    if (frmNewQSO)
        frmNewQSO->StopCallbookLookup();
    // So does a rig status report; no new one may start while the rig
    // window goes.
    TfrmTRXControl::ReportRigStatus = nullptr;
    // The hook is emptied before this stop. The other way round, a rig update between the two
    // steps could start a new report.
    StopRigReport();
    // The reference-data checks ask through dmUtils too.
    TRefDataCheckThread::StopAll();
    // BandMapWindows outlives the instances freed below, so its change callback is dropped before
    // they go.
    BandMapWindows.OnChange = nullptr;
    // Last made, first freed: the progress window goes first, then the satellite and membership
    // modules, and the QSO window at the very end.
    for (auto it = Destroyers.rbegin(); it != Destroyers.rend(); ++it)
        (*it)();
    // With the list empty, a further call would find nothing to delete twice.
    Destroyers.clear();
    UnlinkLoggingWindows();
    // From here on static hooks are emptied. They belong to classes and not to instances, so the
    // deletes above did not touch them, and any left set would keep captured pointers to freed
    // windows.
    TfrmNewQSO::AddBandMapSpot = nullptr;
    TfrmNewQSO::RemoveBandMapSpot = nullptr;
    TfrmNewQSO::FillBandMapGfxChoice = nullptr;
    TfrmNewQSO::OpenBandMapGfx = nullptr;
    TfrmNewQSO::BringBandMapsGfxToFront = nullptr;
    TfrmNewQSO::CloseAllBandMapsGfx = nullptr;
    TfrmPreferences::BandMapGfxReloadSettings = nullptr;
    TfrmBandMap::QueueMemberCheck = nullptr;
    // The key is the address given when the subscription was made; another one would leave the
    // entry in place.
    TfrmTRXControl::RigStateToBandMaps.Remove(&BandMapWindows);
    // Freed after the destroyers have run, so the RBN windows are gone before the connection is.
    FreeRbnConnection();
    // The hooks set here pointed at instances that are gone now.
    TdmData::LogOpenHooks.LoadDxccRefArray = nullptr;
    TdmData::LogOpenHooks.StopUpload = nullptr;
    TfrmNewQSO::StartOnlineLogUpload = nullptr;
    TfrmNewQSO::OnlineLogUploadRunning = nullptr;
    TdmData::RunImportJob = nullptr;
    TfrmImportProgress::ReloadSatellites = nullptr;
    TfrmImportProgress::ReloadPropModes = nullptr;
    TdmData::AskBackendDialog = nullptr;
    TdmData::WorkingWindow = nullptr;
    TfrmNewQSO::RunLogManager = nullptr;
    TfrmNewQSO::RunPreferences = nullptr;
    TfrmNewQSO::RunImportProgress = nullptr;
    TfrmNewQSO::RunQSLManager = nullptr;
    TfrmExLabelPrint::DistanceText = nullptr;
    TfrmTRXControl::ReportRigStatus = nullptr;
    // The report was stopped at the top of this function; what it still holds is freed here, with
    // the rig window already gone.
    FreeRigReport();
    TfrmImportLoTWWeb::RunPreferences = nullptr;
    TfrmeQSLDownload::RunPreferences = nullptr;
    TfrmeQSLUpload::RunPreferences = nullptr;
    TfrmNewQSO::StopAllClusterConnections = nullptr;
    TfrmNewQSO::ConnectToRbn = nullptr;
    TfrmPreferences::RbnLoadFilter = nullptr;
    TfrmNewQSO::ViewEQSL = nullptr;
    TfrmFilter::Clubs = nullptr;
    TfrmRbnFilter::PickCountry = nullptr;
    TfrmDOKStat::SelectProfile = nullptr;
    TfrmWAZITUStat::SelectProfile = nullptr;
    TfrmNewQSO::DisconnectFromRbn = nullptr;
    TfrmDXCluster::RunPreferencesAction = nullptr;
    TfrmPreferences::RefreshPropagation = nullptr;
    TfrmPreferences::RunCallAlert = nullptr;
    TfrmNewQSO::RunCWMessagesDialog = nullptr;
    TfraCWKeys::NewQSO = {};
    TfrmNewQSO::UpdateCWKeyLabels = nullptr;
    TfrmNewQSO::SetCWTypeSpeed = nullptr;
    TfrmPreferences::RunKeyTexts = nullptr;
    TfrmPreferences::RunQTHProfiles = nullptr;
    TfrmPreferences::ClusterLoadSettings = nullptr;
    TfrmDBConnect::RunCompleteLogBackup = nullptr;
    TfrmDBConnect::RestoreLog = nullptr;
    TfrmDBConnect::CopyLogsToSqlite = nullptr;
    // The destroyer has normally set this global to null by now. The test keeps the line from
    // writing into a freed object, whose hooks went with it.
    if (dmUtils)
        dmUtils->EnterFreqDialog = nullptr;
    TfrmPreferences::RunFreqEditor = nullptr;
    TfrmPreferences::RunDefaultFreqEditor = nullptr;
    TfrmPreferences::RunSplitEditor = nullptr;
    TfrmPreferences::RunPickListEditor = nullptr;
    TfrmPreferences::RunRadioMemories = nullptr;
}


// Release clears these four hooks again, so a hook added here needs a matching line there.
void InstallLogManager()
{
    TfrmDBConnect::RunCompleteLogBackup = RunCompleteLogBackup;
    TfrmDBConnect::RestoreLog = RunRestoreLogWindow;
    TfrmDBConnect::CopyLogsToSqlite = RunCopyToSqliteWindow;
    TfrmNewQSO::RunLogManager = [](QWidget *owner, bool openFromMenu) {
        // A new dialog for each call, on the stack. It stays alive until the answer has been read
        // from the log list below.
        TfrmDBConnect manager(owner);
        manager.OpenedFromMenu = openFromMenu;
        TfrmNewQSO::TLogManagerAnswer answer;
        answer.Result = manager.exec();
        if (answer.Result == QDialog::Accepted) {
            TDataSet *list = dmData->GetLogList();
            // Accepting the dialog is not enough: with a closed or empty list the answer carries
            // the result code but keeps its default log number and name.
            if (list && list->Active() && !list->IsEmpty()) {
                // The columns are read by position, number first and name second, so the log
                // list's query has to keep that order.
                answer.LogNr = list->Fields(0)->AsInteger();
                answer.LogName = list->Fields(1)->AsString();
            }
        }
        return answer;
    };
}

int RunStartupGuarded(const std::function<int()> &run)
{
    // Starts as failure. If run ends in an exception that RunGuarded handles, the assignment is
    // skipped and 1 is returned; a run that returns 0 gives 0.
    int rc = 1;
    RunGuarded(nullptr, [&] { rc = run(); });
    return rc;
}
