// The WSJT-X monitor's window: its settings, the CQ and map layouts, the
// colour and font menus, and what starts from the list: reply by
// double-click, following one station, alerts, "Name73", the automatic
// Halt Tx, the fading of finished periods and the xplanet marker.
#include "logging/frmMonWsjtx.h"
#include "ui_frmMonWsjtx.h"

#include "contest/frmWorkedGrids.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ToolkitColor.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/dmDXCluster.h"
#include "ui_frmNewQSO.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }
const QString cSection = QStringLiteral("MonWsjtx");

// Without ConfigIni the readers answer the default and the Store functions drop the value, so the
// window also works with no settings behind it.
bool IniBool(const char *key, bool def) { return ConfigIni ? ConfigIni->ReadBool(cSection, S(key), def) : def; }
void StoreBool(const char *key, bool value)
{
    if (ConfigIni)
        ConfigIni->WriteBool(cSection, S(key), value);
}
QString IniString(const char *key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(cSection, S(key), def) : def;
}
void StoreString(const char *key, const QString &value)
{
    if (ConfigIni)
        ConfigIni->WriteString(cSection, S(key), value);
}

// Every cell is drawn from the monitor's colour table.
class TMonitorCells : public QStyledItemDelegate
{
public:
    // The monitor is parent as well as target, so the delegate is destroyed with it and the
    // pointer stays valid for as long as cells are painted.
    TMonitorCells(TfrmMonWsjtx *monitor) : QStyledItemDelegate(monitor), Monitor(monitor) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        // The column comes before the row in this call, the reverse of the usual Qt order. The
        // save and restore around it keep pen and font changes of one cell out of the next.
        Monitor->sgMonitorDrawCell(*painter, index.column(), index.row(), option.rect);
        painter->restore();
    }

private:
    TfrmMonWsjtx *Monitor;
};

struct TColourItem
{
    const char *Caption;
    const char *Title;
    const char *Key;
};
// The index is shared: cColourDefaults, the menu actions in the constructor and the arrays in
// ColourMenuClick and RepaintColourGlyphs all follow this order. A new or moved entry has to be
// changed in all of them together.
const TColourItem cColourItems[5] = {
    {"Qso/Loc never before", "Qso never before - color", "wkdnever"},
    {"Qso/Loc on this band but other mode", "Qso on this band, but not this mode - color", "wkdband"},
    {"Qso/Loc on other band ", "Qso on some other band/mode - color", "wkdany"},
    {"Qso/Loc before this band and mode", "Qso on this band and mode - color", "wkdhere"},
    {"Directed CQ warning", "Extended CQ (DX, NA, SA ...) - color", "extCqCall"},
};
const char *const cColourDefaults[5] = {"$00008000", "$00FF00FF", "$00000080", "$000A07E1", "$00FF6B00"};

} // namespace

TfrmMonWsjtx::TfrmMonWsjtx(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmMonWsjtx>())
{
    ui->setupUi(this);
    setObjectName(S("frmMonWsjtx"));
    tmrCqPeriod = new QTimer(this);
    tmrCqPeriod->setObjectName(S("tmrCqPeriod"));
    tmrFollow = new QTimer(this);
    tmrFollow->setObjectName(S("tmrFollow"));
    auto *grid = ui->sgMonitor;
    grid->setItemDelegate(new TMonitorCells(this));
    // Column 8 is storage, not display: it holds the row's datagram as hex text, which
    // sgMonitorDblClick turns back into bytes for the reply.
    grid->setColumnHidden(8, true);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setStretchLastSection(false);
    // Has to come after the call that fixes all sections, since that one would overwrite it.
    // Column 7 then takes the width the other columns leave.
    grid->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(ui->tbmyAlrt), static_cast<QAbstractButton *>(ui->tbmyAll),
                                    static_cast<QAbstractButton *>(ui->tbTCAlert), static_cast<QAbstractButton *>(ui->tbAlert),
                                    static_cast<QAbstractButton *>(ui->tbLocAlert), static_cast<QAbstractButton *>(ui->tbFollow)})
        StyleToggle(button);

    auto *menu = new QMenu(this);
    menu->setObjectName(S("popColors"));
    cmHead = menu->addAction(S("Set color of:"));
    cmHead->setObjectName(S("cmHead"));
    cmHead->setEnabled(false);
    QAction **items[5] = {&cmNever, &cmBand, &cmAny, &cmHere, &cmCqDx};
    const char *names[5] = {"cmNever", "cmBand", "cmAny", "cmHere", "cmCqDx"};
    for (int i = 0; i < 5; ++i) {
        *items[i] = menu->addAction(S(cColourItems[i].Caption));
        (*items[i])->setObjectName(S(names[i]));
        connect(*items[i], &QAction::triggered, this, [this, i] { RunGuarded(this, [this, i] { ColourMenuClick(i); }); });
    }
    menu->addSeparator();
    cmFont = menu->addAction(S("Set Font"));
    cmFont->setObjectName(S("cmFont"));
    connect(cmFont, &QAction::triggered, this, [this] { RunGuarded(this, [this] { cmFontClick(); }); });
    // For a scroll area the position arrives in viewport coordinates, so it is mapped through the
    // viewport; mapping it through the grid would be off by the headers.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });

    ConnectHandlers();
    ResetCellColours();
    // Holds chkMapChange back from storing or switching layouts until FormShow has loaded the
    // settings.
    ShowClosing = true;
}

TfrmMonWsjtx::~TfrmMonWsjtx()
{
    // The global is cleared only when it points to this window, so destroying another instance
    // leaves it alone.
    if (frmMonWsjtx == this)
        frmMonWsjtx = nullptr;
}

void TfrmMonWsjtx::StyleToggle(QAbstractButton *button)
{
    const auto paint = [button](bool on) {
        button->setStyleSheet(on ? S("color: #008000; font-weight: bold;") : S("color: #ff0000; font-weight: normal;"));
    };
    // Painted once by hand because toggled is sent only on a change; a button that stays off would
    // otherwise keep its default look instead of the red one.
    paint(button->isChecked());
    connect(button, &QAbstractButton::toggled, button, paint);
}

void TfrmMonWsjtx::ConnectHandlers()
{
    // Turns a handler without parameters into a slot that runs under RunGuarded and ignores the
    // signal's argument. chkMapChange needs an argument, so it is connected separately with false,
    // meaning the switch came from the box and not from opening the window.
    const auto guarded = [this](void (TfrmMonWsjtx::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->chknoHistory, &QCheckBox::toggled, this, guarded(&TfrmMonWsjtx::chknoHistoryChange));
    connect(ui->chknoTxt, &QCheckBox::toggled, this, guarded(&TfrmMonWsjtx::chknoTxtChange));
    connect(ui->chkMap, &QCheckBox::toggled, this, [this] { RunGuarded(this, [this] { chkMapChange(false); }); });
    connect(ui->chkStopTx, &QCheckBox::toggled, this, guarded(&TfrmMonWsjtx::chkStopTxChange));
    connect(ui->chkUState, &QCheckBox::toggled, this, guarded(&TfrmMonWsjtx::chkUStateChange));
    connect(ui->cbflw, &QCheckBox::toggled, this, guarded(&TfrmMonWsjtx::cbflwChange));
    connect(ui->chkdB, &QCheckBox::toggled, this, [this](bool on) { StoreBool("ShowdB", on); });
    connect(ui->chkCbCQ, &QCheckBox::toggled, this, [this](bool on) { StoreBool("ColorBacCQkMap", on); });
    connect(ui->tbAlert, &QPushButton::toggled, this, guarded(&TfrmMonWsjtx::tbAlertChange));
    connect(ui->tbTCAlert, &QPushButton::toggled, this, guarded(&TfrmMonWsjtx::tbTCAlertChange));
    connect(ui->tbFollow, &QPushButton::toggled, this, guarded(&TfrmMonWsjtx::tbFollowChange));
    connect(ui->tbLocAlert, &QPushButton::toggled, this, [](bool on) { StoreBool("LocAlert", on); });
    connect(ui->tbmyAll, &QPushButton::toggled, this, [](bool on) { StoreBool("MyAll", on); });
    connect(ui->tbmyAlrt, &QPushButton::toggled, this, [](bool on) { StoreBool("MyAlert", on); });
    connect(ui->btFtxtName, &QPushButton::clicked, this, guarded(&TfrmMonWsjtx::btFtxtNameClick));
    connect(ui->sgMonitor, &QTableWidget::cellDoubleClicked, this, guarded(&TfrmMonWsjtx::sgMonitorDblClick));
    connect(tmrCqPeriod, &QTimer::timeout, this, guarded(&TfrmMonWsjtx::tmrCqPeriodTimer));
    connect(tmrFollow, &QTimer::timeout, this, guarded(&TfrmMonWsjtx::tmrFollowTimer));
    // These widgets are watched for focus, mouse and key events, which eventFilter handles in one
    // place. A widget missing from this list gets none of that behaviour.
    for (QWidget *watched : {static_cast<QWidget *>(ui->pnlTrigPop), static_cast<QWidget *>(ui->pnlSelects),
                             static_cast<QWidget *>(ui->lblBand), static_cast<QWidget *>(ui->lblMode),
                             static_cast<QWidget *>(ui->EditAlert), static_cast<QWidget *>(ui->edtFollowCall),
                             static_cast<QWidget *>(ui->edtFollow)})
        watched->installEventFilter(this);
}

bool TfrmMonWsjtx::eventFilter(QObject *watched, QEvent *event)
{
    // Most of the events are only observed and still reach their widget. Only Enter in the follow
    // edit and the double-click on the follow line are swallowed. Entering EditAlert switches the
    // text alert off, so a half-typed text is not matched.
    bool consumed = false;
    RunGuarded(this, [&] {
        const QEvent::Type type = event->type();
        if (watched == ui->pnlTrigPop && type == QEvent::Enter)
            ui->pnlSelects->show();
        else if ((watched == ui->pnlSelects || watched == ui->lblBand || watched == ui->lblMode)
                 && type == QEvent::MouseButtonRelease)
            ui->pnlSelects->hide();
        else if (watched == ui->EditAlert && type == QEvent::FocusIn)
            ui->tbAlert->setChecked(false);
        else if (watched == ui->EditAlert && type == QEvent::FocusOut)
            EditAlertExit();
        else if (watched == ui->edtFollowCall && type == QEvent::FocusIn)
            edtFollowCallEnter();
        else if (watched == ui->edtFollowCall && type == QEvent::FocusOut)
            edtFollowCallExit();
        else if (watched == ui->edtFollowCall && type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                consumed = true;
                // The call is tidied and stored before Follow goes on. Moving the focus away sends
                // FocusOut, which runs the same exit code again with the same result.
                edtFollowCallExit();
                ui->tbFollow->setFocus();
                ui->tbFollow->setChecked(true);
            }
        } else if (watched == ui->edtFollow && type == QEvent::MouseButtonDblClick) {
            edtFollowDblClick();
            consumed = true;
        }
    });
    return consumed || QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- show and close

void TfrmMonWsjtx::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window. Running FormShow then would empty the list and reload the settings in the middle of
    // a session.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmMonWsjtx::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

quint32 TfrmMonWsjtx::StatusColour(const char *key) const
{
    // The table's own default text is used when the settings have no entry; a key that is not in
    // the table gives 0.
    for (int i = 0; i < 5; ++i)
        if (qstrcmp(cColourItems[i].Key, key) == 0)
            return quint32(TextToColor(IniString(key, S(cColourDefaults[i])), TextToColor(S(cColourDefaults[i]), 0)));
    return 0;
}

void TfrmMonWsjtx::FormShow()
{
    // The setChecked calls below fire the change handlers. With this flag up chkMapChange only
    // adjusts visibility, so the layout is not switched while half of the settings are loaded.
    ShowClosing = true;
    if (dmUtils) {
        dmUtils->RestoreWindowPlacement(this);
        dmUtils->ApplyFontSettings(this);
    }
    QFont font = ui->sgMonitor->font();
    font.setFamily(IniString("Font", S("Courier New")));
    font.setPointSize(ConfigIni ? ConfigIni->ReadInteger(cSection, S("FontSize"), 10) : 10);
    ui->sgMonitor->setFont(font);

    ui->chknoHistory->setChecked(IniBool("NoHistory", false));
    ui->chknoTxt->setChecked(IniBool("NoTxt", false));
    ui->chkStopTx->setChecked(IniBool("StopTX", false));
    ui->tbmyAlrt->setChecked(IniBool("MyAlert", false));
    ui->tbmyAll->setChecked(IniBool("MyAll", false));
    ui->tbLocAlert->setChecked(IniBool("LocAlert", false));
    ui->EditAlert->setText(IniString("TextAlert", QString()));
    AlertText = ui->EditAlert->text();
    ui->tbAlert->setChecked(IniBool("TextAlertSet", false));
    ui->tbTCAlert->setChecked(IniBool("TextAlertCall", false));
    ui->tbTCAlert->setText(ui->tbTCAlert->isChecked() ? S("Call") : S("Text"));
    wkdnever = StatusColour("wkdnever");
    wkdband = StatusColour("wkdband");
    wkdany = StatusColour("wkdany");
    wkdhere = StatusColour("wkdhere");
    extCqCall = StatusColour("extCqCall");
    // The state list is emptied at close: a box left on loads it again.
    const bool usStates = IniBool("UStates", false);
    // setChecked with an unchanged state sends no signal, so a box that is already on needs the
    // handler called directly.
    if (usStates && ui->chkUState->isChecked())
        chkUStateChange();
    else
        ui->chkUState->setChecked(usStates);

    RepaintColourGlyphs();
    QFont followFont = ui->edtFollow->font();
    followFont.setFamily(font.family());
    followFont.setPointSize(font.pointSize());
    ui->edtFollow->setFont(followFont);

    ui->cbflw->setChecked(IniBool("FollowShow", false));
    // Called by hand for the same reason: if the box already had the stored state, the panel would
    // not be brought in line with it. It comes before Follow is loaded because hiding the panel
    // switches Follow off.
    cbflwChange();
    // The call first: switching Follow on stores the call of the edit.
    ui->edtFollowCall->setText(IniString("FollowCall", QString()).toUpper());
    ui->tbFollow->setChecked(IniBool("Follow", false));
    ui->chkMap->setChecked(IniBool("MapMode", false));
    if (ui->edtFollowCall->text().trimmed().isEmpty())
        ui->tbFollow->setChecked(false);

    // Must be cleared before the next call, or chkMapChange would return early and no layout would
    // be applied. The argument true says no layout is being left, so the present size is not saved
    // under the other layout's name.
    ShowClosing = false;
    MapSwitching = false;
    chkMapChange(true);

    ui->btFtxtName->hide();
    SizeGridToFont();
    ApplyNoHistorySizes();
    ClearSgMonitor();
    ui->pnlSelects->show();
    ui->chkDx->setChecked(false);

    const int level = dmData ? dmData->DebugLevel : 0;
    // A positive level turns the output on. A negative one is read as a bit mask after changing
    // its sign: -4 gives 4 and -6 gives 6, both with bit 4 set, while -3 gives 3 and stays off.
    MonitorDebug = level > 0 || (level < 0 && (-level & 4) != 0);
    Debug(S("Wsjt-x monitor shown"));
}

void TfrmMonWsjtx::FormClose()
{
    // From here until the next FormShow has loaded its settings, chkMapChange neither stores the
    // mode nor moves the window.
    ShowClosing = true;
    // Each layout keeps its own geometry, under keys such as "MapHeight" and "CqHeight", so the
    // prefix must name the layout that is on screen now.
    SaveFormPos(ui->chkMap->isChecked() ? S("Map") : S("Cq"));
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    tmrCqPeriod->stop();
    tmrFollow->stop();
    if (UsStateClosed)
        UsStateClosed(this);
}

void TfrmMonWsjtx::SaveFormPos(const QString &prefix)
{
    if (!ConfigIni)
        return;
    // Only the flag is written when maximized. The last normal size and place stay in the
    // settings, to be used once the window is no longer maximized.
    if (isMaximized()) {
        ConfigIni->WriteBool(cSection, prefix + S("Max"), true);
        return;
    }
    ConfigIni->WriteInteger(cSection, prefix + S("Height"), height());
    ConfigIni->WriteInteger(cSection, prefix + S("Width"), width());
    ConfigIni->WriteInteger(cSection, prefix + S("Top"), y());
    ConfigIni->WriteInteger(cSection, prefix + S("Left"), x());
    ConfigIni->WriteBool(cSection, prefix + S("Max"), false);
}

void TfrmMonWsjtx::LoadFormPos(const QString &prefix)
{
    if (!ConfigIni)
        return;
    if (ConfigIni->ReadBool(cSection, prefix + S("Max"), false)) {
        showMaximized();
        return;
    }
    // The maximized state is left first, so that the size and place below apply to a normal
    // window.
    if (isMaximized())
        showNormal();
    const int h = ConfigIni->ReadInteger(cSection, prefix + S("Height"), 100);
    const int w = ConfigIni->ReadInteger(cSection, prefix + S("Width"), 100);
    const int top = ConfigIni->ReadInteger(cSection, prefix + S("Top"), 20);
    const int left = ConfigIni->ReadInteger(cSection, prefix + S("Left"), 20);
    // resize takes the size without the frame and move the position with it, which matches what
    // width, height, x and y gave in SaveFormPos. Mixing in frameGeometry would make the window
    // creep at each reopening.
    resize(w, h);
    move(left, top);
}

// ---------------------------------------------------------------- layouts and options

void TfrmMonWsjtx::chkMapChange(bool fromWindow)
{
    const bool map = ui->chkMap->isChecked();
    // The map needs the grid, so it overrides the "no text" box. chknoTxtChange applies the same
    // rule and has to be kept in step.
    const bool gridShown = !ui->chknoTxt->isChecked() || map;
    ui->sgMonitor->setVisible(gridShown);
    ui->lblInfo->setVisible(!gridShown);
    ui->chkCbCQ->setVisible(map);
    ui->chkdB->setVisible(map);
    if (!map)
        ui->chkCbCQ->setChecked(false);
    // What stands above only sets visibility and may run while settings load. What follows writes
    // settings and moves the window.
    if (ShowClosing)
        return;
    StoreBool("MapMode", map);
    if (map) {
        // The window still has the size of the layout being left, so that is saved under the other
        // prefix before LoadFormPos replaces it.
        if (!fromWindow)
            SaveFormPos(S("Cq"));
        LoadFormPos(S("Map"));
        // Follow is switched off here only because the map has no room for it. While the flag is
        // up cbflwChange and tbFollowChange store nothing, so FollowShow and Follow keep the
        // user's choice and can be read back on return to the CQ layout.
        MapSwitching = true;
        ui->cbflw->setChecked(false);
        cbflwChange();
        MapSwitching = false;
        setWindowTitle(S("Wsjt-x map"));
        ui->pnlFollow->hide();
        ui->pnlAlert->hide();
        ui->cbflw->hide();
        ui->chknoTxt->hide();
        ui->chknoTxt->setChecked(false);
        // With history off, tmrCqPeriodTimer may grey the cells once a period's decodes have
        // stopped. The box is hidden so that it cannot be changed while the map is shown.
        ui->chknoHistory->setChecked(true);
        ui->chknoHistory->hide();
        ui->chkCbCQ->setChecked(IniBool("ColorBacCQkMap", false));
        ui->chkdB->setChecked(IniBool("ShowdB", false));
        ui->sgMonitor->setColumnHidden(0, true);
        // Hiding a column leaves its items in place, so sgMonitorDblClick can still read cells the
        // user does not see.
        ui->sgMonitor->setColumnHidden(1, !ui->chkdB->isChecked());
        ui->sgMonitor->setColumnHidden(7, false);
    } else {
        if (!fromWindow)
            SaveFormPos(S("Map"));
        LoadFormPos(S("Cq"));
        ui->cbflw->setChecked(IniBool("FollowShow", false));
        cbflwChange();
        ui->tbFollow->setChecked(IniBool("Follow", false));
        setWindowTitle(S("Wsjt-x CQ-monitor"));
        ui->pnlAlert->show();
        ui->cbflw->show();
        ui->chknoTxt->show();
        ui->chknoHistory->show();
        for (int col : {0, 1, 7})
            ui->sgMonitor->setColumnHidden(col, false);
    }
    // The rows belong to the layout just left, so the new one starts with an empty list.
    ClearSgMonitor();
}

void TfrmMonWsjtx::ApplyNoHistorySizes() { SizeGridToFont(); }

void TfrmMonWsjtx::chknoHistoryChange()
{
    StoreBool("NoHistory", ui->chknoHistory->isChecked());
    ApplyNoHistorySizes();
    ClearSgMonitor();
}

void TfrmMonWsjtx::chknoTxtChange()
{
    StoreBool("NoTxt", ui->chknoTxt->isChecked());
    const bool gridShown = !ui->chknoTxt->isChecked() || ui->chkMap->isChecked();
    ui->sgMonitor->setVisible(gridShown);
    ui->lblInfo->setVisible(!gridShown);
}

void TfrmMonWsjtx::chkStopTxChange()
{
    StoreBool("StopTX", ui->chkStopTx->isChecked());
    // Forgets the station chosen by the last double-click, so switching the option on again does
    // not start from an old call.
    if (!ui->chkStopTx->isChecked())
        DoubleClickedCall.clear();
}

void TfrmMonWsjtx::chkUStateChange()
{
    StoreBool("UStates", ui->chkUState->isChecked());
    if (!ui->chkUState->isChecked())
        return;
    // The loader is a callback that may be unset. In that case the box is taken back:
    // setChecked(false) enters this handler again, which overwrites the stored true with false and
    // returns at the test above, and then the notice is shown.
    if (UsStateSwitchedOn) {
        UsStateSwitchedOn(this);
        return;
    }
    ui->chkUState->setChecked(false);
    ShowNotAvailable(S("USt"), this);
}

void TfrmMonWsjtx::cbflwChange()
{
    const bool on = ui->cbflw->isChecked();
    if (!MapSwitching)
        StoreBool("FollowShow", on);
    if (on) {
        ui->pnlFollow->show();
        ui->edtFollow->clear();
    } else {
        // Follow goes off together with its panel, so no station is followed out of sight.
        ui->tbFollow->setChecked(false);
        ui->pnlFollow->hide();
    }
}

void TfrmMonWsjtx::tbAlertChange()
{
    StoreBool("TextAlertSet", ui->tbAlert->isChecked());
    // In call mode the text is compared case-sensitively with the decoded call, hence the upper
    // case. In text mode it keeps the case it was typed in, since the line is searched for exactly
    // that text.
    if (ui->tbAlert->isChecked() && ui->tbTCAlert->isChecked()) {
        ui->EditAlert->setText(ui->EditAlert->text().toUpper().trimmed());
        AlertText = ui->EditAlert->text();
    }
}

void TfrmMonWsjtx::tbTCAlertChange()
{
    StoreBool("TextAlertCall", ui->tbTCAlert->isChecked());
    // The alert is switched off when its kind changes, so a text meant for one kind is not matched
    // by the rules of the other until the user switches it on again.
    ui->tbAlert->setChecked(false);
    if (ui->tbTCAlert->isChecked()) {
        ui->tbTCAlert->setText(S("Call"));
        ui->EditAlert->setText(ui->EditAlert->text().toUpper().trimmed());
        AlertText = ui->EditAlert->text();
    } else
        ui->tbTCAlert->setText(S("Text"));
}

void TfrmMonWsjtx::tbFollowChange()
{
    // A change made by the layout switch is not the user's, so neither the setting nor the shown
    // line is touched.
    if (MapSwitching)
        return;
    StoreBool("Follow", ui->tbFollow->isChecked());
    if (ui->tbFollow->isChecked())
        StoreString("FollowCall", ui->edtFollowCall->text().trimmed().toUpper());
    else
        ui->edtFollow->clear();
}

void TfrmMonWsjtx::EditAlertExit()
{
    StoreString("TextAlert", ui->EditAlert->text());
    ui->EditAlert->setText(ui->EditAlert->text().trimmed());
    // CheckAlerts works from AlertText and not from the edit, so the two have to be brought
    // together whenever the edit is tidied.
    AlertText = ui->EditAlert->text();
}

void TfrmMonWsjtx::edtFollowCallEnter()
{
    // Follow is switched off before the edit is emptied. Every word contains an empty string, so
    // with Follow still on, ShowFollowLine would compare messages against a call that matches
    // anything.
    ui->tbFollow->setChecked(false);
    ui->edtFollowCall->clear();
}

void TfrmMonWsjtx::edtFollowCallExit()
{
    ui->edtFollowCall->setText(ui->edtFollowCall->text().toUpper().trimmed());
    StoreString("FollowCall", ui->edtFollowCall->text());
}

void TfrmMonWsjtx::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMonWsjtx::dropEvent(QDropEvent *event)
{
    RunGuarded(this, [this] {
        ui->edtFollowCall->setFocus();
        edtFollowCallEnter();
        ui->tbFollow->setFocus();
        ui->tbFollow->setChecked(true);
    });
    event->acceptProposedAction();
}

// ---------------------------------------------------------------- colour and font menus

void TfrmMonWsjtx::ColourMenuClick(int item)
{
    quint32 *colours[5] = {&wkdnever, &wkdband, &wkdany, &wkdhere, &extCqCall};
    // The index is checked before it reaches the pointer array. Valid items are 0 to 4, in the
    // order of cColourItems.
    if (item < 0 || item >= 5)
        return;
    QColor colour = ColorToQColor(*colours[item]);
    const QString title = S(cColourItems[item].Title);
    bool ok = false;
    // A callback, when set, takes the place of the dialog. It changes colour in place and reports
    // whether the choice was confirmed.
    if (ChooseColour)
        ok = ChooseColour(colour, title);
    else {
        const QColor chosen = QColorDialog::getColor(colour, this, title);
        // A cancelled dialog returns an invalid colour. The member is written only after the test
        // below, so cancelling leaves both it and the settings as they were.
        ok = chosen.isValid();
        colour = chosen;
    }
    if (!ok)
        return;
    *colours[item] = quint32(QColorToColor(colour));
    StoreString(cColourItems[item].Key, ColorToText(*colours[item]));
    RepaintColourGlyphs();
}

void TfrmMonWsjtx::RepaintColourGlyphs()
{
    const quint32 colours[5] = {wkdnever, wkdband, wkdany, wkdhere, extCqCall};
    QAction *items[5] = {cmNever, cmBand, cmAny, cmHere, cmCqDx};
    for (int i = 0; i < 5; ++i) {
        QPixmap glyph(12, 12);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        // For colour 0 the fill is black and a black outline would vanish in it, so that square
        // gets a magenta edge.
        p.setPen(colours[i] == 0 ? QColor(255, 0, 255) : QColor(0, 0, 0));
        p.setBrush(ColorToQColor(colours[i]));
        p.drawRect(0, 0, 9, 9);
        // Painting has to be finished before the pixmap is copied into an icon.
        p.end();
        items[i]->setIcon(QIcon(glyph));
    }
}

void TfrmMonWsjtx::cmFontClick()
{
    QFont font(IniString("Font", S("Courier New")), ConfigIni ? ConfigIni->ReadInteger(cSection, S("FontSize"), 10) : 10);
    const QString title = S("Use monospace fonts, style is ignored");
    bool ok = false;
    if (ChooseFont)
        ok = ChooseFont(font, title);
    else
        font = QFontDialog::getFont(&ok, font, this, title);
    if (!ok)
        return;
    StoreString("Font", font.family());
    if (ConfigIni)
        ConfigIni->WriteInteger(cSection, S("FontSize"), font.pointSize());
    // Family and size are copied onto each widget's present font instead of setting the chosen
    // font whole, so bold or italic picked in the dialog has no effect.
    for (QWidget *widget : {static_cast<QWidget *>(ui->sgMonitor), static_cast<QWidget *>(ui->edtFollow)}) {
        QFont f = widget->font();
        f.setFamily(font.family());
        f.setPointSize(font.pointSize());
        widget->setFont(f);
    }
    ClearSgMonitor();
    ui->edtFollow->clear();
}

// ---------------------------------------------------------------- actions

void TfrmMonWsjtx::sgMonitorDblClick()
{
    const int row = ui->sgMonitor->currentRow();
    if (row < 0)
        return;
    const auto text = [this, row](int col) {
        // A cell without an item gives a null pointer, which is read as empty text.
        const auto *item = ui->sgMonitor->item(row, col);
        return item ? item->text() : QString();
    };
    // Shown in lower case when worked on this band and mode.
    DoubleClickedCall = text(3).trimmed().toUpper();
    const QByteArray datagram = HexToDatagram(text(8));
    if (MonitorDebug) {
        Debug(S("Reply datagram of ") + DoubleClickedCall + S(":"));
        // Thirty bytes to a line, hex first and then characters: a datagram of 70 bytes gives
        // lines of 30, 30 and 10. Bytes outside 32 to 126 appear as a dot.
        for (qsizetype at = 0; at < datagram.size(); at += 30) {
            const QByteArray part = datagram.mid(at, 30);
            QString chars;
            for (char c : part)
                chars += c >= 32 && c < 127 ? QChar::fromLatin1(c) : QLatin1Char('.');
            Debug(QString::fromLatin1(part.toHex(' ').toUpper()) + S("  ") + chars);
        }
    }
    // The reply goes out whether or not there is a QSO window; only the lookup after it needs one,
    // together with a call that is not empty.
    SendReply(datagram);
    if (frmNewQSO && !DoubleClickedCall.isEmpty())
        frmNewQSO->GetCallInfo(DoubleClickedCall, CurrentMode, text(1).trimmed());
}

// FollowReply is the datagram of the last line that had the followed call as its second word.
// Later lines without it there leave it in place, so the double-click still answers that one.
void TfrmMonWsjtx::edtFollowDblClick() { SendReply(FollowReply); }

void TfrmMonWsjtx::ShowFollowLine(const QString &message, const QByteArray &datagram, int deltaFreq, int snr)
{
    const QString call = ui->edtFollowCall->text().trimmed();
    const QStringList words = message.split(QLatin1Char(' '));
    // Three shapes are taken: a single word containing the call, a longer message whose first word
    // is not the call, and the call followed directly by a grid. Following XX1ABC, "CQ XX1ABC
    // JO70" is taken, while "XX1ABC YY2DEF -10", which is addressed to that station, is not.
    const bool take = (words.size() == 1 && words[0].contains(call))
                      || (words.size() >= 2 && !words[0].contains(call))
                      || (words.size() >= 2 && words[0].startsWith(call) && TfrmWorkedGrids::GridOK(words[1]));
    if (!take)
        return;
    // Removes the grey that tmrFollowTimer left on the previous line.
    ui->edtFollow->setStyleSheet(QString());
    ui->edtFollow->setText(QString::number(deltaFreq) + S(" ") + QString::number(snr) + S(" ") + message);
    // The whole datagram: a cut one would be a broken Reply.
    if (words.size() >= 2 && words[1].contains(call))
        FollowReply = datagram;
    tmrFollow->stop();
    // The time after which a line counts as old. For FT8 it is one second more than the 15-second
    // period; a mode not named here gets 61 seconds.
    tmrFollow->setInterval(CurrentMode == QLatin1String("FT8")   ? 16000
                           : CurrentMode == QLatin1String("FT2") ? 4000
                                                                 : 61000);
    tmrFollow->start();
}

void TfrmMonWsjtx::tmrFollowTimer()
{
    // Stopping first makes the repeating timer fire once for each line. Only the colour changes:
    // the text stays, and a double-click on it still sends the reply.
    tmrFollow->stop();
    if (ui->tbFollow->isChecked())
        ui->edtFollow->setStyleSheet(S("color: #c0c0c0;"));
}

void TfrmMonWsjtx::UpdateFreeTextButton()
{
    const bool show = frmNewQSO && !frmNewQSO->WsjtTemplate.isEmpty()
                      && !frmNewQSO->Form()->edtName->text().isEmpty();
    ui->btFtxtName->setVisible(show);
}

void TfrmMonWsjtx::btFtxtNameClick()
{
    const QString name = frmNewQSO ? frmNewQSO->Form()->edtName->text() : QString();
    const QString text = (S("Tu ") + name + S(" 73")).toUpper();
    // Free text in WSJT-X holds 13 characters. "TU " and " 73" use six, leaving seven for the
    // name: MARTIN makes 12 and is sent, CHRISTOPHER makes 17 and only hides the button.
    if (text.size() <= 13)
        SendFreeText(text);
    else
        ui->btFtxtName->hide();
}

void TfrmMonWsjtx::CheckAlerts()
{
    // Later tests overwrite earlier ones, so "my" wins over "call" and "text". AlertReason is not
    // cleared here, so a reason already set before the call also raises the alert.
    if (ui->tbAlert->isChecked() && !AlertText.isEmpty()) {
        if (ui->tbTCAlert->isChecked()) {
            if (AlertText.contains(QLatin1Char(','))) {
                for (const QString &part : dmUtils->Explode(S(","), AlertText)) {
                    // An empty part (a comma too many) would match every call.
                    const QString pattern = part.trimmed();
                    if (!pattern.isEmpty() && MatchCallAlert(pattern))
                        AlertReason = S("call");
                }
            } else if (MatchCallAlert(AlertText))
                AlertReason = S("call");
        } else if (LineText.contains(AlertText))
            AlertReason = S("text");
    }
    if (ui->tbmyAlrt->isChecked() && AddressedToMe)
        AlertReason = S("my");
    // Lines decoded in one period carry the same time, so the first that matches runs the script
    // and the others of that time stay silent. LastAlertTime is set even when no script file
    // exists.
    if (!AlertReason.isEmpty() && LastAlertTime != DecTime) {
        LastAlertTime = DecTime;
        RunAlertScript(AlertReason);
    }
}

bool TfrmMonWsjtx::MatchCallAlert(const QString &pattern) const
{
    // Without a star the pattern may stand anywhere in the call. For XX1ABC, "1AB", "*ABC" and
    // "XX*" match. "X*C" does not, as a star counts only at an end, and neither does "*1A*", whose
    // second star is taken literally. A star alone matches every call.
    if (!pattern.contains(QLatin1Char('*')))
        return DecCall.contains(pattern);
    if (pattern.startsWith(QLatin1Char('*')))
        return DecCall.endsWith(pattern.mid(1));
    if (pattern.endsWith(QLatin1Char('*')))
        return DecCall.startsWith(pattern.chopped(1));
    return false;
}

void TfrmMonWsjtx::RunAlertScript(const QString &reason)
{
    if (!dmData || !dmUtils)
        return;
    const QString file = dmData->HomeDir + dmUtils->ScriptFileName(S("voice_keyer/voice_alert"));
    // Written before the file is looked for, so the debug output shows the alert even when there
    // is no script to run.
    Debug(S("Alert ") + reason + S(": ") + LineRaw);
    if (!QFile::exists(file))
        return;
    // The decoded text is one argument of its own, never part of a command line.
    dmUtils->RunScriptFile(file, {reason, LineRaw});
}

void TfrmMonWsjtx::RestartCqPeriodTimer()
{
    tmrCqPeriod->stop();
    // The delays for FT8 and FT4 are shorter than their periods of 15 and 7.5 seconds. If the
    // timer is restarted with the decodes of a period, it runs out in the pause before the next
    // ones arrive.
    tmrCqPeriod->setInterval(CurrentMode == QLatin1String("FT8")   ? 10000
                             : CurrentMode == QLatin1String("FT4") ? 5000
                             : CurrentMode == QLatin1String("FT2") ? 2500
                                                                   : 40000);
    tmrCqPeriod->start();
}

void TfrmMonWsjtx::tmrCqPeriodTimer()
{
    tmrCqPeriod->stop();
    // With history on, older periods remain in the list and keep their colours.
    if (!ui->chknoHistory->isChecked())
        return;
    for (auto &column : CellColours)
        for (int row = 0; row <= 49; ++row)
            column[row] = TCellColour{0xC0C0C0, 0xFFFFFF, false};
    // The delegate paints from CellColours, and changing that table tells the view nothing, so the
    // repaint has to be asked for.
    ui->sgMonitor->viewport()->update();
}

void TfrmMonWsjtx::AddXplanetMarker(const QString &call, const QString &locator)
{
    if (!ConfigIni || !dmUtils || !dmDXCluster || ConfigIni->ReadInteger(S("xplanet"), S("ShowFrom"), 0) != 2)
        return;
    TFixedDegrees latitude = 0, longitude = 0;
    dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(locator), latitude, longitude);
    // The fixed-point value counts ten-thousandths of a degree and is cut to two decimals: 500850
    // becomes 5008.5, rounds to 5009 and gives 50.09. Halves round away from zero, so southern and
    // western values mirror the others.
    const auto degrees = [](TFixedDegrees value) { return std::round(double(value) / 100.0) / 100.0; };
    dmDXCluster->AddToMarkerFile(call, CallColour, degrees(latitude), degrees(longitude));
}

void TfrmMonWsjtx::LookupUsState(const QString &call, QString &state, quint32 &colour)
{
    state = UsStateLookup ? UsStateLookup(call) : QString();
    // With no lookup callback or no state found, the caller's colour is left as it was and only
    // state is emptied.
    if (state.isEmpty())
        return;
    const int grade = Graded('S', state);
    colour = GradeColour(grade);
    // Grade 1 is shown in lower case, so the case of the text carries the grade as well as the
    // colour.
    if (grade == 1)
        state = state.toLower();
}

// ---------------------------------------------------------------- small helpers

QString TfrmMonWsjtx::OwnCall() const
{
    return ConfigIni ? ConfigIni->ReadString(S("Station"), S("Call"), QString()).toUpper() : QString();
}

QDateTime TfrmMonWsjtx::UtcNow() const
{
    // A set Now callback replaces the clock. Otherwise the time comes from dmUtils, and from the
    // system clock only when that is absent; the fallback is UTC too.
    if (Now)
        return Now();
    return dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
}

void TfrmMonWsjtx::Debug(const QString &line) const
{
    // The test comes after the caller has built the line, so costly output such as the datagram
    // dump in sgMonitorDblClick checks MonitorDebug itself beforehand.
    if (MonitorDebug)
        ConsoleWriteLine(line);
}
