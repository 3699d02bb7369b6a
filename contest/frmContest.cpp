/*
 * Runs the contest entry window as a quick front end to the QSO window: what is typed here is
 * copied into that window's fields, found by object name, and actions on it go through the QsoLink
 * callbacks. Leaving the call field hands over the call and runs the lookup; Enter or the save
 * button fills the remaining fields, asks QsoLink.Save to store, works out the next serial and
 * then clears the form. An event filter on the child widgets turns keys, focus changes and clicks
 * into these steps. Settings are read when the window is shown and written when it closes.
 */
#include "contest/frmContest.h"
#include "ui_frmContest.h"

#include "contest/frmWorkedGrids.h"
#include "core/MyIni.h"
#include "data/dmDXCC.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/ui/MessageDlg.h"
#include "station/CWDevice.h"
#include "station/frmTRXControl.h"
#include "data/HelpPage.h"
#include "platform/ui/ElidedLabel.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <iostream>

namespace {
const QString cSection = QStringLiteral("frmContest");

// The three readers return the caller's default while ConfigIni is null, so the form can still be
// filled when there is no configuration.
QString IniStr(const char *key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(cSection, QLatin1String(key), def) : def;
}
bool IniBool(const char *key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(cSection, QLatin1String(key), def) : def;
}
int IniInt(const char *key, int def)
{
    return ConfigIni ? ConfigIni->ReadInteger(cSection, QLatin1String(key), def) : def;
}

// The match is exact and case sensitive. Any other text, including the empty mode returned when
// the QSO window is absent, counts as non-voice and so gets three-character reports.
bool IsVoiceMode(const QString &mode)
{
    return mode == QLatin1String("SSB") || mode == QLatin1String("AM") || mode == QLatin1String("FM");
}

// Runs work and shows a std::exception as an error box owned by w. Slots and event handlers go
// through it because Qt does not support exceptions travelling through its event loop. Other
// exception types are not caught.
template <class F> void Guarded(QWidget *w, F work)
{
    try {
        work();
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, w);
    }
}

const char cDupeCheckUnavailable[] = "dupe check unavailable";

// The index into this table and into cMsgCaptions is the value of MsgTarget, and the switch in
// btSaveClick uses the same numbers. Reordering one means reordering all three, and stored MsgIs
// settings would change meaning as well.
const char *const cMsgItems[8] = {"MSG is Name",   "MSG is Grid",  "MSG is IOTA",    "Msg is State",
                                  "MSG is County", "MSG is Award", "MSG is QSl via", "MSG is Comment"};
const char *const cMsgCaptions[8] = {"MSG is Name", "MSG is Grid", "MSG is IOTA", "MSG is Stat",
                                     "MSG is Cnty", "MSG is Awrd", "MSG is Qvia", "MSG is Cmnt"};
// Items 0 to 8 are checkable display options, stored as CommonStatus0 to CommonStatus8, and item 9
// flips them as a group. Loops elsewhere rely on the options coming first.
const char *const cCommonItems[11] = {"QSO count",        "DX QSO count",      "Country count all", "DX country count",
                                      "DX country list",  "Own country count", "Own country list",  "Msg multip count",
                                      "Msg multip list",  "Re/Set All",        "Exit  (Esc key)"};
} // namespace

// Searches the QSO window by object name and type on each call, so no pointer is kept that could
// outlive that window. The result is null when the window or a matching widget is absent, and
// callers have to test for it.
template <class T> T *TfrmContest::QsoField(const char *name) const
{
    QWidget *w = QsoLink.Window ? QsoLink.Window() : nullptr;
    return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// Builds and connects the form once. The stored values come later, from ReadSettings in FormShow,
// so they are read again on a later show.
TfrmContest::TfrmContest(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmContest>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmContest"));
    ui->mStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The pattern accepts an empty text as well as digits, so a contest without serial numbers can
    // leave both fields blank.
    for (QLineEdit *e : {ui->edtSTX, ui->edtSRX})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    ui->edtCall->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9/]*")), ui->edtCall));
    ui->cmbContestName->lineEdit()->setMaxLength(40);
    // The form sees every key before the focused control.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    tmrCQ = new QTimer(this);
    tmrScore = new QTimer(this);
    tmrScore->setInterval(30000);
    // Limits the Esc sequence: if it fires before the sequence is finished, the next Esc counts as
    // the first again.
    tmrESC2 = new QTimer(this);
    tmrESC2->setInterval(1000);
    connect(tmrCQ, &QTimer::timeout, this, [this] { Guarded(this, [this] { tmrCQTimer(); }); });
    connect(tmrScore, &QTimer::timeout, this, [this] { Guarded(this, [this] { tmrScoreTimer(); }); });
    connect(tmrESC2, &QTimer::timeout, this, [this] { tmrESC2Timer(); });

    // The eight items are independently checkable actions; SetMsgTarget is what makes them behave
    // like a radio group.
    popSetMsg = new QMenu(this);
    for (int i = 0; i < 8; ++i) {
        MsgActions[i] = popSetMsg->addAction(QString::fromLatin1(cMsgItems[i]));
        MsgActions[i]->setCheckable(true);
        connect(MsgActions[i], &QAction::triggered, this, [this, i] { SetMsgTarget(i); });
    }
    ui->chkLoc->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->chkLoc, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popSetMsg->popup(ui->chkLoc->mapToGlobal(p)); });
    popCommonStatus = new QMenu(this);
    for (int i = 0; i < 11; ++i) {
        CommonActions[i] = popCommonStatus->addAction(QString::fromLatin1(cCommonItems[i]));
        CommonActions[i]->setCheckable(i < 9);
        CommonActions[i]->setChecked(i < 9);
    }
    // Item 0 decides for the whole group. If it is checked, all nine options go off, otherwise all
    // nine go on, whatever mixture the other eight were in.
    connect(CommonActions[9], &QAction::triggered, this, [this] {
        const bool on = !CommonActions[0]->isChecked();
        for (int i = 0; i < 9; ++i)
            CommonActions[i]->setChecked(on);
    });

    // textEdited fires for user edits but not for setText, so rewriting the text here does not
    // call this handler again. setText moves the cursor to the end, hence the saved position;
    // without it, typing in the middle of a call would jump.
    connect(ui->edtCall, &QLineEdit::textEdited, this, [this] {
        const int pos = ui->edtCall->cursorPosition();
        ui->edtCall->setText(ui->edtCall->text().toUpper());
        ui->edtCall->setCursorPosition(pos);
    });
    connect(ui->edtCall, &QLineEdit::textChanged, this, [this] { Guarded(this, [this] { edtCallChange(); }); });
    connect(ui->edtSRX, &QLineEdit::textChanged, this, [this] {
        if (auto *f = QsoField<QLineEdit>("edtContestSerialReceived"))
            f->setText(ui->edtSRX->text());
    });
    connect(ui->edtSRXStr, &QLineEdit::textChanged, this, [this] {
        // Only a message that stands for a grid (target 1) is normalised and cut to six
        // characters. The blocker keeps the corrected text from re-entering this handler; the QSO
        // window still gets it from the copy below.
        if (ui->chkLoc->isChecked() && MsgTarget == 1 && dmUtils) {
            QString t = dmUtils->NormalizeLocator(ui->edtSRXStr->text()).left(6);
            if (t != ui->edtSRXStr->text()) {
                const QSignalBlocker b(ui->edtSRXStr);
                ui->edtSRXStr->setText(t);
                ui->edtSRXStr->setCursorPosition(t.size());
            }
            const int n = t.size();
            // Locators are built from pairs, so an odd length means a half-typed pair: "JO7" is
            // red, "JO70" returns to the normal colour.
            ui->edtSRXStr->setStyleSheet(n == 1 || n == 3 || n == 5 ? QStringLiteral("color: red") : QString());
        }
        if (auto *f = QsoField<QLineEdit>("edtContestExchangeMessageReceived"))
            f->setText(ui->edtSRXStr->text());
    });
    connect(ui->btSave, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btSaveClick(); }); });
    connect(ui->btClearQso, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btClearQsoClick(); }); });
    connect(ui->btClearAll, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btClearAllClick(); }); });
    connect(ui->btnCQstart, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnCQstartClick(); }); });
    connect(ui->btnHelp, &QPushButton::clicked, this, [] {
        OpenHelpPage(QStringLiteral("contest.html"));
    });
    // clicked is emitted for the user's own clicks, not for setChecked. Code that changes this box
    // therefore has to call chkSPClick itself, as FormKey and FormShow do.
    connect(ui->chkSP, &QCheckBox::clicked, this, [this] { Guarded(this, [this] { chkSPClick(); }); });
    // Counting needs a number to start from. "001" also fixes the width, because IncSerialNumber
    // keeps the length of a serial with a leading zero: 001 is followed by 002.
    connect(ui->chkNRInc, &QCheckBox::clicked, this, [this](bool on) {
        if (on && ui->edtSTX->text().isEmpty())
            ui->edtSTX->setText(QStringLiteral("001"));
        SetTabOrder();
        ui->edtCall->setFocus();
    });
    for (QCheckBox *c : {ui->chkTabAll, ui->chkQsp, ui->chkNoNr, ui->chkTrueRST})
        connect(c, &QCheckBox::clicked, this, [this] { SetTabOrder(); });
    // A new period also applies to a CQ loop that is already running, since setInterval acts on an
    // active timer.
    connect(ui->spCQperiod, &QSpinBox::valueChanged, this, [this](int v) { tmrCQ->setInterval(v); });
    connect(ui->btDupChkStart, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btDupChkStartClick(); }); });
    // The start date has no use while dupes are ignored, so its button is hidden in that mode.
    connect(ui->rbIgnoreDupes, &QRadioButton::toggled, this, [this](bool on) { ui->btDupChkStart->setVisible(!on); });
    connect(ui->cmbContestName->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { Guarded(this, [this] { cmbContestNameExit(); }); });

    // The built-in list, then the user's own file when it can be read.
    ui->cmbContestName->addItem(QString());
    QFile builtIn(dmData ? dmData->ShareDir + QStringLiteral("contest_ids.txt") : QString());
    if (builtIn.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &line : builtIn.readAll().split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                ui->cmbContestName->addItem(QString::fromUtf8(line.trimmed()));
    }
    if (dmUtils)
        dmUtils->FillContestCombo(ui->cmbContestName);
    LastQsoTime = Now();
    // Through the global: safe after this window is gone.
    if (dmUtils)
        dmUtils->ContestWindowVisible = [] { return frmContest && frmContest->isVisible(); };
}

TfrmContest::~TfrmContest() = default;

// Asks the global window rather than a particular object, so the answer is simply false when no
// contest window exists. A hidden window also gives false, even with a checking mode selected.
bool TfrmContest::DupeFromApplies()
{
    return frmContest && frmContest->isVisible()
           && (frmContest->ui->rbDupeCheck->isChecked() || frmContest->ui->rbNoMode4Dupe->isChecked());
}

bool TfrmContest::CommonItem(int i) const
{
    return CommonActions[i]->isChecked();
}

QString TfrmContest::QsoMode() const
{
    auto *c = QsoField<QComboBox>("cmbMode");
    return c ? c->currentText() : QString();
}

// The band is derived from the frequency text in the QSO window, not from the rig. It is empty
// when the box or dmUtils is absent.
QString TfrmContest::QsoBand() const
{
    auto *c = QsoField<QComboBox>("cmbFreq");
    return c && dmUtils ? dmUtils->BandFromFreq(c->currentText()) : QString();
}

// ---------------------------------------------------------------- call field

void TfrmContest::edtCallChange()
{
    // A change of the call, whether typed or set by code, ends a running CQ loop. With false this
    // can only stop a loop; it does nothing when none is active.
    SetCqRepeat(false);
    const QString call = ui->edtCall->text();
    if (ShowScp) {
        // Partial matches are looked up from three characters on. For shorter text an empty list
        // is sent, so matches for an earlier call do not stay on display.
        if (ScpShown && ScpShown() && call.size() >= 3)
            ShowScp(dmData ? dmData->GetSCPCalls(call) : QString());
        else
            ShowScp(QString());
    }
    // The QSO window gets the call before any statement runs: a failing
    // dupe check or lookup must never leave it another call to save.
    if (!call.isEmpty())
        if (auto *f = QsoField<QLineEdit>("edtCall"))
            f->setText(call);
    // Removes the colour and tooltip left from a longer text, for example after deleting back from
    // a marked dupe to two characters.
    if (call.size() < 3) {
        ui->edtCall->setStyleSheet(QString());
        ui->edtCall->setToolTip(QString());
    } else {
        // Called for its effect on the field's colour and tooltip; the result is not needed here.
        IsDupe(call);
    }
}

// Sets both reports from the rig's mode: 59 for voice, 599 for anything else. Without rig control,
// or when GetModeBand fails, 599 is used.
void TfrmContest::ResetReports()
{
    QString mode, band;
    const bool rig = frmTRXControl && frmTRXControl->GetModeBand(mode, band);
    const QString rst = rig && IsVoiceMode(mode) ? QStringLiteral("59") : QStringLiteral("599");
    ui->edtRSTs->setText(rst);
    ui->edtRSTr->setText(rst);
}

// Hands the call to the QSO window when focus leaves the call field, and from TakeCall. The
// reports are reset on each run, so a report edited before returning to the call field is
// replaced.
void TfrmContest::edtCallExit()
{
    ResetReports();
    // A QSO window still editing or viewing a stored contact is first switched to a new one and
    // cleared. This must come before the fields are filled, because clearing afterwards would wipe
    // them.
    if (QsoLink.EditOrViewMode && QsoLink.EditOrViewMode()) {
        if (QsoLink.SetNewQSOMode)
            QsoLink.SetNewQSOMode();
        if (QsoLink.ClearForm)
            QsoLink.ClearForm();
    }
    const QString call = ui->edtCall->text();
    auto set = [this](const char *name, const QString &text) {
        if (auto *f = QsoField<QLineEdit>(name))
            f->setText(text);
    };
    set("edtCall", call);
    set("edtHisRST", ui->edtRSTs->text());
    set("edtContestSerialSent", ui->edtSTX->text());
    set("edtContestExchangeMessageSent", ui->edtSTXStr->text());
    // Runs after the fields above are set, so the lookup works on the call shown here and not on a
    // previous one.
    if (QsoLink.CallExit)
        QsoLink.CallExit();
    // Brings this window back to the front in case the callback activated the other one, so that
    // typing goes on here.
    show();
    activateWindow();
    // With chkSP off, a dupe of three or more characters is answered at once with message 3.
    // F2Sent is set first so that entering the received fields does not send message 2 as well.
    if (!ui->chkSP->isChecked() && call.size() > 2 && IsDupe(call)) {
        F2Sent = true;
        SendFKeyMessage(3);
    }
    ShowQsoInfo();
}

// Copies results out of the QSO window's own labels, so it is called after QsoLink.CallExit has
// had its chance to update them. Just the first line of the country text fits the panel.
void TfrmContest::ShowQsoInfo()
{
    auto label = [this](const char *name) {
        auto *l = QsoField<QLabel>(name);
        return l ? l->text() : QString();
    };
    auto *country = QsoField<QPlainTextEdit>("mCountry");
    SetStatusBar(0, country ? country->toPlainText().trimmed().section(QLatin1Char('\n'), 0, 0) : QString());
    SetStatusBar(1, QStringLiteral("WAZ: ") + label("lblWAZ"));
    SetStatusBar(2, QStringLiteral("ITU: ") + label("lblITU"));
    SetStatusBar(3, QStringLiteral("AZ: ") + label("lblAzi"));
    SetStatusBar(4, label("lblCont"));
}

// Creates a panel's label on first use and finds it again by name afterwards. The panel number
// indexes the width table, so it must be 0 to 4.
void TfrmContest::SetStatusBar(int panel, const QString &text)
{
    auto *l = findChild<QLabel *>(QStringLiteral("sbPanel%1").arg(panel));
    if (!l) {
        l = new TElidedLabel(ui->sbContest);
        l->setObjectName(QStringLiteral("sbPanel%1").arg(panel));
        static const int widths[5] = {450, 65, 65, 65, 20};
        l->setMinimumWidth(widths[panel]);
        ui->sbContest->addWidget(l);
    }
    l->setText(text);
}

void TfrmContest::ClearStatusBar()
{
    for (int i = 0; i < 5; ++i)
        SetStatusBar(i, QString());
}

// Checks the call against the log for the QSO window's current band and mode, and marks the call
// field with the outcome. Callers use both the result and the marking.
bool TfrmContest::IsDupe(const QString &call)
{
    if (ui->rbIgnoreDupes->isChecked())
        return false;
    int wkd = 0;
    try {
        wkd = TfrmWorkedGrids::WkdCall(call, QsoBand(), QsoMode());
    } catch (const std::exception &e) {
        // Unknown is no dupe: the check never changes or blocks a save.
        ui->edtCall->setStyleSheet(QString());
        ui->edtCall->setToolTip(QString::fromLatin1(cDupeCheckUnavailable));
        // The failure goes to the status bar instead of a message box because this check runs
        // while the call is being typed, and a box would interrupt each keystroke.
        SetStatusBar(0, QString::fromLatin1(cDupeCheckUnavailable) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
    // rbNoMode4Dupe accepts result 1 only, while the normal check accepts 1 and 2. A result of 2
    // is thus a dupe with rbDupeCheck selected but not with rbNoMode4Dupe; other values are no
    // dupe in either mode.
    const bool dupe = ui->rbNoMode4Dupe->isChecked() ? wkd == 1 : (wkd == 1 || wkd == 2);
    ui->edtCall->setStyleSheet(dupe ? QStringLiteral("color: red; font-weight: bold") : QString());
    ui->edtCall->setToolTip(QString());
    return dupe;
}

// Runs when one of the three received fields gains focus. F2Sent limits message 2 to once per
// contact, however often focus moves between them; ClearAll, the second Esc and FormShow allow it
// again.
void TfrmContest::edtRSTrEnter()
{
    if (!ui->chkSP->isChecked() && !F2Sent && ui->edtCall->text().size() > 2) {
        F2Sent = true;
        SendFKeyMessage(2);
    }
}

// Used when the sent exchange gains focus with chkQsp on: the string last received replaces the
// one to send. The cursor goes to the end so that the text can be extended.
void TfrmContest::TakeLastExchange()
{
    if (!dmSqlQso)
        return;
    ui->edtSTXStr->setText(dmSqlQso->LastSrxString());
    ui->edtSTXStr->setFocus();
    ui->edtSTXStr->setCursorPosition(ui->edtSTXStr->text().size());
}

// ---------------------------------------------------------------- save and clear

void TfrmContest::btSaveClick()
{
    // Tested before anything is changed, so a refused save leaves both windows as they were.
    if (QsoLink.RemoteModeActive && QsoLink.RemoteModeActive()) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Log is in remote mode, please disable it."),
                   mtInformation, mbOK, this);
        return;
    }
    // The call saved is the call shown here, whatever happened before.
    if (auto *f = QsoField<QLineEdit>("edtCall"))
        f->setText(ui->edtCall->text());
    // Keeps the score update from running in the middle of a save. It is started again at the end
    // only if the window is still visible.
    tmrScore->stop();
    const QString msgR = ui->edtSRXStr->text();
    // The received message goes additionally to the field chosen by MsgTarget. It is stored as the
    // contest exchange further down in any case.
    if (ui->chkLoc->isChecked()) {
        auto setLine = [this, &msgR](const char *name) {
            if (auto *f = QsoField<QLineEdit>(name))
                f->setText(msgR);
        };
        switch (MsgTarget) {
        case 0: setLine("edtName"); break;
        case 1:
            // Only a complete, valid six-character locator reaches the grid field. "JO70" is still
            // saved as the exchange but leaves edtGrid alone.
            if (msgR.size() == 6 && dmUtils && dmUtils->IsLocatorValid(msgR))
                setLine("edtGrid");
            break;
        case 2:
            if (auto *c = QsoField<QComboBox>("cmbIOTA"))
                c->setCurrentText(msgR);
            break;
        case 3: {
            auto *state = QsoField<QLineEdit>("edtState");
            // edtState and edtDOK share this target, and whichever applies is told by visibility.
            // isVisible is also false while the QSO window itself is hidden, and then edtDOK is
            // used.
            setLine(state && state->isVisible() ? "edtState" : "edtDOK");
            break;
        }
        case 4: setLine("edtCounty"); break;
        case 5: setLine("edtAward"); break;
        case 6: setLine("edtQSL_VIA"); break;
        case 7: setLine("edtRemQSO"); break;
        }
    }
    if (auto *mode = QsoField<QComboBox>("cmbMode"); mode && mode->currentIndex() >= 0) {
        // Cuts the reports to the length the QSO window's mode needs: in SSB "599" becomes "59",
        // in CW it stays. ResetReports goes by the rig's mode instead, so the two can differ.
        const int n = IsVoiceMode(mode->currentText()) ? 2 : 3;
        ui->edtRSTs->setText(ui->edtRSTs->text().left(n));
        ui->edtRSTr->setText(ui->edtRSTr->text().left(n));
    }
    // The dupe mark is added to a copy after the cut above, which would otherwise remove it. "599"
    // is stored as "599/D" while the field here keeps "599".
    QString his = ui->edtRSTs->text();
    if (ui->chkMarkDupe->isChecked() && IsDupe(ui->edtCall->text()))
        his += QStringLiteral("/D");
    auto set = [this](const char *name, const QString &text) {
        if (auto *f = QsoField<QLineEdit>(name))
            f->setText(text);
    };
    set("edtHisRST", his);
    set("edtMyRST", ui->edtRSTr->text());
    set("edtContestSerialReceived", ui->edtSRX->text());
    set("edtContestSerialSent", ui->edtSTX->text());
    set("edtContestExchangeMessageReceived", ui->edtSRXStr->text());
    set("edtContestExchangeMessageSent", ui->edtSTXStr->text());
    set("edtContestName", ui->cmbContestName->currentText());
    if (!ui->chkSP->isChecked())
        SendFKeyMessage(4);
    // A save the QSO window refuses keeps every entry and the serial.
    const bool stored = QsoLink.Save && QsoLink.Save();
    // The order matters: IncSerialNumber reads the fields of the contact just stored, and ClearAll
    // then writes its results back as the next serial and exchange.
    if (stored) {
        IncSerialNumber(ui->chkNRInc->isChecked());
        ClearAll();
        LastQsoTime = Now();
        cmbContestNameExit();
    }
    if (isVisible())
        tmrScore->start();
}

// Prepares NextSerialSent and NextExchangeSent for the next ClearAll without changing the fields
// shown. With false it just remembers the current text, as done when leaving a sent field or
// edtSRX; counting needs both the argument and chkNRInc.
void TfrmContest::IncSerialNumber(bool increment)
{
    QString s = ui->edtSTX->text();
    while (!s.isEmpty() && s.front().unicode() <= 32)
        s.remove(0, 1);
    while (!s.isEmpty() && s.back().unicode() <= 32)
        s.chop(1);
    if (increment && ui->chkNRInc->isChecked()) {
        const qsizetype len = s.size();
        // A leading zero asks for a fixed minimum width: 009 becomes 10 and is padded to 010,
        // while 099 becomes 100. Without one, 9 simply becomes 10.
        const bool zero = s.startsWith(QLatin1Char('0'));
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        // Text that is not a plain number, is too large for the conversion or carries a sign is
        // passed on unchanged. toLongLong would accept a sign, hence the separate test.
        if (ok && !s.contains(QLatin1Char('+')) && !s.contains(QLatin1Char('-'))) {
            s = QString::number(n + 1);
            if (zero)
                while (s.size() < len)
                    s.prepend(QLatin1Char('0'));
        }
    }
    NextSerialSent = s;
    NextExchangeSent = ui->edtSTXStr->text();
}

// Prepares the form for the next contact, putting the remembered serial and exchange back into the
// sent fields. IncSerialNumber or ReadSettings must have set those values beforehand.
void TfrmContest::ClearAll()
{
    ResetReports();
    F2Sent = false;
    // An empty remembered serial does not erase one that is present in the field; a non-empty one
    // always replaces it.
    if (ui->edtSTX->text().isEmpty() || !NextSerialSent.isEmpty())
        ui->edtSTX->setText(NextSerialSent);
    ui->edtSTXStr->setText(NextExchangeSent);
    ui->edtSRX->clear();
    ui->edtSRXStr->clear();
    ui->edtCall->setStyleSheet(QString());
    ui->edtCall->setToolTip(QString());
    // Clearing a non-empty call runs edtCallChange, which also stops a CQ loop and empties the
    // partial-match list. The QSO window's call is not touched this way, because an empty call is
    // not forwarded.
    ui->edtCall->clear();
    EscCount = 0;
    SetTabOrder();
    // A hidden form must not take the focus away from the window in use.
    if (isVisible()) {
        activateWindow();
        ui->edtCall->setFocus();
    }
    cmbContestNameExit();
    ClearStatusBar();
}

void TfrmContest::btClearQsoClick()
{
    if (QsoLink.ClearForm)
        QsoLink.ClearForm();
    ClearAll();
}

// Returns the options to fixed values in the widgets only. The configuration keeps the old ones
// until SaveSettings runs at close.
void TfrmContest::btClearAllClick()
{
    ui->chkTabAll->setChecked(false);
    ui->chkHint->setChecked(true);
    ui->rbDupeCheck->setChecked(true);
    for (QCheckBox *c : {ui->chkSpace, ui->chkTrueRST, ui->chkNRInc, ui->chkQsp, ui->chkNoNr, ui->chkLoc})
        c->setChecked(false);
    ui->chkSP->setChecked(true);
    ui->edtSTX->clear();
    ui->edtSTXStr->clear();
    ui->cmbContestName->setCurrentText(QString());
    for (int i = 0; i < 9; ++i)
        CommonActions[i]->setChecked(true);
}

// Tab stops are controlled through the focus policy: StrongFocus is reached by Tab, ClickFocus
// only by mouse. The nine entry widgets are first made stops and chained, then the options take
// some out again, so repeated calls do not depend on the previous state.
void TfrmContest::SetTabOrder()
{
    QWidget *order[] = {ui->edtCall, ui->edtRSTs, ui->edtSTX, ui->edtSTXStr, ui->edtRSTr,
                        ui->edtSRX,  ui->edtSRXStr, ui->btSave, ui->btClearQso};
    for (QWidget *w : order)
        w->setFocusPolicy(Qt::StrongFocus);
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->rbDupeCheck, ui->rbNoMode4Dupe, ui->rbIgnoreDupes,
                                                       ui->btClearAll, ui->chkTabAll, ui->cmbContestName,
                                                       ui->btDupChkStart})
        w->setFocusPolicy(Qt::ClickFocus);
    // With this option on, all nine widgets remain stops and the exceptions below are skipped.
    if (ui->chkTabAll->isChecked())
        return;
    auto stop = [](QWidget *w, bool on) { w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); };
    // With the options below unchecked, Tab goes from the call to edtSRX, edtSRXStr, btSave and
    // btClearQso. chkQsp adds edtSTXStr, chkTrueRST adds both reports, and chkNoNr removes edtSRX.
    stop(ui->edtSTX, false);
    stop(ui->edtSTXStr, ui->chkQsp->isChecked());
    stop(ui->edtSRX, !ui->chkNoNr->isChecked());
    stop(ui->edtRSTs, ui->chkTrueRST->isChecked());
    stop(ui->edtRSTr, ui->chkTrueRST->isChecked());
}

// ---------------------------------------------------------------- messages and CQ

void TfrmContest::SendFKeyMessage(int fKey)
{
    // fKey counts from 1, and FKeyName takes it shifted by 111: 1 is passed as 112, 10 as 121.
    const QString key = dmUtils ? dmUtils->FKeyName(111 + fKey) : QStringLiteral("F%1").arg(fKey);
    const QString mode = QsoMode();
    TCWDevice *keyer = QsoLink.Keyer ? QsoLink.Keyer() : nullptr;
    if (mode == QLatin1String("CW") && keyer) {
        auto text = [this](const char *name) {
            auto *f = QsoField<QLineEdit>(name);
            return f ? f->text() : QString();
        };
        // The macro is expanded from the text the fields hold at this moment, so messages about a
        // contact have to be sent before ClearAll. In a mode that is neither CW nor voice nothing
        // is sent.
        keyer->SendText(dmUtils->ExpandCWMacro(key, ui->edtCall->text(), ui->edtRSTs->text(), ui->edtSTX->text(),
                                               ui->edtSTXStr->text(), ui->edtSRX->text(), ui->edtSRXStr->text(),
                                               text("edtName"), QString(), QString()));
    } else if (IsVoiceMode(mode) && QsoLink.PlayVoiceMessage) {
        QsoLink.PlayVoiceMessage(key);
    }
}

// Stops an active loop whatever the argument is, and starts one only from rest. To start afresh
// while a loop is running, it has to be stopped first.
void TfrmContest::SetCqRepeat(bool on)
{
    if (tmrCQ->isActive()) {
        ui->btnCQstart->setStyleSheet(QStringLiteral("color: green"));
        tmrCQ->stop();
        // The next loop counts from zero again; without this it would carry on from the old count
        // and end early.
        CqCount = 0;
        ui->btnCQstart->setText(QStringLiteral("CQ start"));
        if (TCWDevice *keyer = QsoLink.Keyer ? QsoLink.Keyer() : nullptr)
            keyer->StopSending();
        return;
    }
    if (on) {
        ui->btnCQstart->setStyleSheet(QStringLiteral("color: red"));
        tmrCQ->setInterval(ui->spCQperiod->value());
        // The timer has to be active before the first call. With a repeat count of 0, tmrCQTimer
        // ends the loop through SetCqRepeat(false), which acts only on an active timer.
        tmrCQ->start();
        // Sends the first CQ at once instead of after a full period.
        tmrCQTimer();
    }
}

// Sends one CQ per tick until the repeat count is reached; the tick after that stops the loop.
// With a count of 3, the start sends the first, two ticks send the others and the third tick ends
// it.
void TfrmContest::tmrCQTimer()
{
    if (CqCount < ui->spCQrepeat->value()) {
        ++CqCount;
        ui->btnCQstart->setText(QStringLiteral("CQ ") + QString::number(CqCount));
        SendFKeyMessage(1);
    } else {
        SetCqRepeat(false);
    }
}

void TfrmContest::btnCQstartClick()
{
    if (tmrCQ->isActive()) {
        SetCqRepeat(false);
        return;
    }
    SetCqRepeat(true);
    ShowLastCqFrequency();
    // Focus alone leaves the loop running. It ends when the text changes, so typing an answering
    // station's call stops the CQ.
    ui->edtCall->setFocus();
}

// The two labels are also the memory for this frequency: TuneToLastCq reads their text back.
// Without rig control the mode is empty and the frequency reads 0.00.
void TfrmContest::ShowLastCqFrequency()
{
    ui->lblCqMode->setText(frmTRXControl ? frmTRXControl->GetRawMode() : QString());
    ui->lblCqFreq->setText(QString::number(frmTRXControl ? frmTRXControl->GetFreqKHz() : 0.0, 'f', 2));
}

void TfrmContest::TuneToLastCq()
{
    // The parsed number is used only to prove that the label holds a frequency; the rig is given
    // the original text.
    bool ok = false;
    ui->lblCqFreq->text().toDouble(&ok);
    if (ok && frmTRXControl)
        frmTRXControl->SetModeFreq(ui->lblCqMode->text(), ui->lblCqFreq->text());
}

void TfrmContest::tmrESC2Timer()
{
    EscCount = 0;
    tmrESC2->stop();
}

// Works in three steps: the first Esc stops the keyer, the second clears name, QTH and grid and
// ends the CQ loop, the third clears both windows. The timer starts with the first press and is
// not extended by the second, so all three must fall within one second.
void TfrmContest::EscPressed(bool shift)
{
    // Shift goes straight to the last step, whatever has been pressed before.
    if (shift)
        EscCount = 2;
    if (EscCount == 0) {
        if (TCWDevice *keyer = QsoLink.Keyer ? QsoLink.Keyer() : nullptr)
            keyer->StopSending();
        EscCount = 1;
        tmrESC2->start();
    } else if (EscCount == 1) {
        for (const char *name : {"edtName", "edtQTH", "edtGrid"})
            if (auto *f = QsoField<QLineEdit>(name))
                f->clear();
        ui->edtCall->setFocus();
        ui->edtCall->setCursorPosition(ui->edtCall->text().size());
        F2Sent = false;
        SetCqRepeat(false);
        EscCount = 2;
    } else {
        if (QsoLink.ClearForm)
            QsoLink.ClearForm();
        ClearAll();
        EscCount = 0;
        tmrESC2->stop();
    }
}

// Applies the state of chkSP to the label colours and the configuration. The setting is written
// before the callback, so labels built from it reflect the new state.
void TfrmContest::chkSPClick()
{
    const QString colour = ui->chkSP->isChecked() ? QStringLiteral("color: red") : QStringLiteral("color: green");
    for (QLabel *l : {ui->lblCall, ui->lblRSTs, ui->lblNRs, ui->lblMSGs})
        l->setStyleSheet(colour);
    if (ConfigIni)
        ConfigIni->WriteBool(QStringLiteral("CW"), QStringLiteral("S&P"), ui->chkSP->isChecked());
    if (QsoLink.UpdateFKeyLabels)
        QsoLink.UpdateFKeyLabels();
}

void TfrmContest::SetMsgTarget(int index)
{
    // The index may come from the settings file, so it is forced into the range of the caption
    // table: 12 becomes 7, -1 becomes 0.
    MsgTarget = std::clamp(index, 0, 7);
    ui->chkLoc->setText(QString::fromLatin1(cMsgCaptions[MsgTarget]));
    // Choosing the item that is already active makes Qt uncheck it; this loop checks it again and
    // unchecks the others.
    for (int i = 0; i < 8; ++i)
        MsgActions[i]->setChecked(i == MsgTarget);
}

void TfrmContest::btDupChkStartClick()
{
    // A stored date that cannot be read falls back to 1900-01-01, so the picker starts from a
    // valid day.
    QDate date = QDate::fromString(DupeFromDate, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate(1900, 1, 1);
    bool ok = false;
    // When this callback is set, it takes the place of the dialog built below.
    if (PickDupeDate) {
        ok = PickDupeDate(this, date);
    } else {
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Set start date"));
        auto *calendar = new QCalendarWidget(&dialog);
        calendar->setSelectedDate(date);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(calendar);
        layout->addWidget(buttons);
        ok = dialog.exec() == QDialog::Accepted;
        // Read while the dialog still exists, since it owns the calendar. The date is also taken
        // after Cancel, but ok is then false and nothing is stored.
        date = calendar->selectedDate();
    }
    if (!ok || !date.isValid())
        return;
    DupeFromDate = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (ConfigIni)
        ConfigIni->WriteString(cSection, QStringLiteral("DupeFrom"), DupeFromDate);
    ui->btDupChkStart->setText(QStringLiteral("from ") + DupeFromDate);
}

// Enters a call from outside as if it had been typed and the field left. setText triggers the
// marking through textChanged but not the conversion to upper case, so the call is used as it is
// given.
void TfrmContest::TakeCall(const QString &call)
{
    ui->edtCall->setText(call);
    edtCallExit();
}

void TfrmContest::FocusCall()
{
    activateWindow();
    ui->edtCall->setFocus();
}

// ---------------------------------------------------------------- keys

bool TfrmContest::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        bool consumed = false;
        // Form-wide keys are tried first in every child widget; a true result keeps the key from
        // the control.
        Guarded(this, [&] { consumed = FormKey(k->key(), k->modifiers()); });
        if (consumed)
            return true;
        const bool input = watched == ui->edtCall || watched == ui->edtRSTs || watched == ui->edtSTX
                           || watched == ui->edtSTXStr || watched == ui->edtRSTr || watched == ui->edtSRX
                           || watched == ui->edtSRXStr;
        if (input) {
            const int key = k->key();
            // With chkSpace off, a space falls through to the list below and is swallowed, so the
            // entry fields do not receive one in either case.
            if (key == Qt::Key_Space && ui->chkSpace->isChecked()) {
                focusNextChild();
                return true;
            }
            const bool allowed = key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab
                                 || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left
                                 || key == Qt::Key_Right || key == Qt::Key_Delete || (key >= Qt::Key_A && key <= Qt::Key_Z)
                                 || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Slash
                                 || key == Qt::Key_Question;
            // Entry fields accept letters, digits, slash, question mark and the editing keys
            // listed; returning true drops the rest.
            if (!allowed)
                return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == ui->edtCall
               && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
               && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // Switching to another window or opening a popup menu is not leaving the call, so those
        // focus reasons are excluded. Otherwise each window switch would repeat the lookup and
        // might send a message.
        Guarded(this, [this] { edtCallExit(); });
    } else if (event->type() == QEvent::FocusIn
               && (watched == ui->edtRSTr || watched == ui->edtSRX || watched == ui->edtSRXStr)) {
        Guarded(this, [this] { edtRSTrEnter(); });
    } else if (event->type() == QEvent::FocusIn && watched == ui->edtSTXStr && ui->chkQsp->isChecked()) {
        Guarded(this, [this] { TakeLastExchange(); });
    } else if (event->type() == QEvent::FocusOut
               && (watched == ui->edtSTX || watched == ui->edtSTXStr || watched == ui->edtSRX)) {
        // Remembers a serial or exchange changed by hand, so that the next ClearAll puts back the
        // new text and not the old.
        IncSerialNumber(false);
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == ui->lblCqFreq || watched == ui->lblCqMode)) {
        Guarded(this, [this] { TuneToLastCq(); });
    } else if (event->type() == QEvent::MouseButtonRelease && watched == ui->gbStatus) {
        popCommonStatus->popup(QCursor::pos());
    }
    // Focus and mouse events are acted upon but not consumed, so the control still handles them as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// Handles the keys that work anywhere in the form and returns true for those it consumes. The
// tests run in order, so combinations such as Shift+F1 come before the plain function keys.
bool TfrmContest::FormKey(int key, Qt::KeyboardModifiers mods)
{
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = dmUtils ? dmUtils->IsControlKey(mods) : bool(mods & Qt::ControlModifier);
    const bool plain = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter saves only from outside the call field and with at least three characters in the
        // call. It is consumed in any case, so it cannot also press a focused button.
        if (ui->edtCall->text().size() > 2 && !ui->edtCall->hasFocus())
            btSaveClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        EscPressed(shift);
        return true;
    }
    if (key == Qt::Key_F1 && shift) {
        if (tmrCQ->isActive())
            SetCqRepeat(false);
        else
            SetCqRepeat(true);
        return true;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10 && plain) {
        if (key == Qt::Key_F1)
            ShowLastCqFrequency();
        // Qt numbers the function keys consecutively, so F3 gives 3. F1 additionally records the
        // frequency, as the CQ button does.
        SendFKeyMessage(key - Qt::Key_F1 + 1);
        return true;
    }
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && QsoLink.Keyer && QsoLink.Keyer()) {
        TCWDevice *keyer = QsoLink.Keyer();
        const int speed = keyer->GetSpeed() + (key == Qt::Key_PageUp ? 2 : -2);
        // The lower limit is applied before the cast, because a negative value would wrap to a
        // large unsigned speed: 1 minus 2 is -1 and becomes 1.
        keyer->SetSpeed(static_cast<uint16_t>(std::max(speed, 1)));
        // The speed is read back from the keyer, so the display shows what the device reports and
        // not what was requested.
        const QString text = QString::number(keyer->GetSpeed()) + QStringLiteral("WPM");
        if (QsoLink.SetStatusPanel)
            QsoLink.SetStatusPanel(4, text);
        ui->lblSpeed->setText(text);
        return true;
    }
    // Qt usually reports Shift+Tab as Backtab, so both forms are tested. The key switches chkSP
    // off instead of moving focus backwards; Ctrl+Tab below switches it on.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        ui->chkSP->setChecked(false);
        chkSPClick();
        return true;
    }
    if (key == Qt::Key_Tab && ctrl) {
        ui->chkSP->setChecked(true);
        chkSPClick();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        if (QsoLink.AddToBandMap)
            QsoLink.AddToBandMap();
        return true;
    }
    if (ctrl && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Turns the key into its digit character, so Ctrl+3 passes "3".
        if (QsoLink.SetSplit)
            QsoLink.SetSplit(QString(QChar(u'0' + (key - Qt::Key_0))));
        return true;
    }
    if (ctrl && key == Qt::Key_0) {
        if (frmTRXControl)
            frmTRXControl->DisableXit();
        return true;
    }
    if (ctrl && key == Qt::Key_L) {
        TuneToLastCq();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- life cycle

void TfrmContest::ReadSettings()
{
    ui->chkTabAll->setChecked(IniBool("TabAll", false));
    ui->chkHint->setChecked(IniBool("ShowHint", true));
    ui->spCQperiod->setValue(IniInt("CQperiod", 5000));
    ui->spCQrepeat->setValue(IniInt("CQrepeat", 1));
    // The three modes are stored as separate flags. They are applied in this order, so if several
    // are true the later one wins, with IgnoreDupes last.
    ui->rbDupeCheck->setChecked(IniBool("DupeCheck", true));
    if (IniBool("NoMode4Dupe", false))
        ui->rbNoMode4Dupe->setChecked(true);
    if (IniBool("IgnoreDupes", false))
        ui->rbIgnoreDupes->setChecked(true);
    DupeFromDate = IniStr("DupeFrom", QStringLiteral("1900-01-01"));
    ui->chkMarkDupe->setChecked(IniBool("MarkDupe", true));
    ui->chkSpace->setChecked(IniBool("SpaceIsTab", false));
    ui->chkTrueRST->setChecked(IniBool("TrueRST", false));
    ui->chkNRInc->setChecked(IniBool("NRInc", false));
    ui->chkQsp->setChecked(IniBool("QSP", false));
    ui->chkNoNr->setChecked(IniBool("NoNR", false));
    ui->chkLoc->setChecked(IniBool("Loc", false));
    SetMsgTarget(IniInt("MsgIs", 1));
    // Must follow SetMsgTarget, which sets the standard caption; the stored caption then replaces
    // it.
    ui->chkLoc->setText(IniStr("MsgIsStr", QStringLiteral("MSG is Grid")));
    ui->edtSTX->setText(IniStr("STX", QString()));
    ui->edtSTXStr->setText(IniStr("STXStr", QString()));
    // FormShow calls ClearAll right after this, and that writes these two values into the fields.
    // Without them the exchange just read would be wiped.
    NextSerialSent = ui->edtSTX->text();
    NextExchangeSent = ui->edtSTXStr->text();
    ui->cmbContestName->setCurrentText(IniStr("ContestName", QString()));
    ui->chkSP->setChecked(IniBool("SP", false));
    for (int i = 0; i < 9; ++i)
        CommonActions[i]->setChecked(IniBool(QStringLiteral("CommonStatus%1").arg(i).toLatin1().constData(), true));
}

// Writes the values ReadSettings reads, under the same keys. After a stored contact with counting
// on, the serial saved here is already the next one to send.
void TfrmContest::SaveSettings()
{
    if (!ConfigIni)
        return;
    auto b = [](const char *key, bool v) { ConfigIni->WriteBool(cSection, QLatin1String(key), v); };
    auto s = [](const char *key, const QString &v) { ConfigIni->WriteString(cSection, QLatin1String(key), v); };
    auto n = [](const char *key, int v) { ConfigIni->WriteInteger(cSection, QLatin1String(key), v); };
    b("TabAll", ui->chkTabAll->isChecked());
    b("ShowHint", ui->chkHint->isChecked());
    n("CQperiod", ui->spCQperiod->value());
    n("CQrepeat", ui->spCQrepeat->value());
    b("DupeCheck", ui->rbDupeCheck->isChecked());
    b("NoMode4Dupe", ui->rbNoMode4Dupe->isChecked());
    b("IgnoreDupes", ui->rbIgnoreDupes->isChecked());
    s("DupeFrom", DupeFromDate);
    b("MarkDupe", ui->chkMarkDupe->isChecked());
    b("SpaceIsTab", ui->chkSpace->isChecked());
    b("TrueRST", ui->chkTrueRST->isChecked());
    b("NRInc", ui->chkNRInc->isChecked());
    b("QSP", ui->chkQsp->isChecked());
    b("NoNR", ui->chkNoNr->isChecked());
    b("Loc", ui->chkLoc->isChecked());
    s("MsgIsStr", ui->chkLoc->text());
    n("MsgIs", MsgTarget);
    s("STX", ui->edtSTX->text());
    s("STXStr", ui->edtSTXStr->text());
    s("ContestName", ui->cmbContestName->currentText());
    b("SP", ui->chkSP->isChecked());
    for (int i = 0; i < 9; ++i)
        b(QStringLiteral("CommonStatus%1").arg(i).toLatin1().constData(), CommonActions[i]->isChecked());
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmContest::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window.
    // Reloading then would discard a half-entered contact.
    if (!event->spontaneous())
        Guarded(this, [this] { FormShow(); });
}

// Brings the form to its starting state. ReadSettings has to run before ClearAll, and both before
// the lines below that use the restored options.
void TfrmContest::FormShow()
{
    if (QsoLink.ShowContestGroup)
        QsoLink.ShowContestGroup(true);
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    ReadSettings();
    ClearAll();
    if (QsoLink.StatusPanel)
        ui->lblSpeed->setText(QsoLink.StatusPanel(4));
    ui->btDupChkStart->setText(QStringLiteral("from ") + DupeFromDate);
    ui->btDupChkStart->setVisible(!ui->rbIgnoreDupes->isChecked());
    // Emptied first so that a missing station call or configuration does not leave the continent
    // from an earlier show in the menu texts.
    OwnContinent.clear();
    if (dmDXCC && ConfigIni) {
        const QString call = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
        if (!call.isEmpty())
        {
            QString prefix, country, waz, posun, itu, lat, lon;
            dmDXCC->IdCountry(call, QDateTime::currentDateTimeUtc().date(), prefix, OwnContinent, country, waz, posun, itu, lat, lon);
        }
    }
    // If the lookup yields "EU", the items read "EU country count" and "EU country list".
    CommonActions[5]->setText(OwnContinent + QStringLiteral(" country count"));
    CommonActions[6]->setText(OwnContinent + QStringLiteral(" country list"));
    cmbContestNameExit();
    tmrScore->start();
    F2Sent = false;
    tmrCQ->stop();
    tmrCQ->setInterval(ui->spCQperiod->value());
    CqCount = 0;
    // ReadSettings changed the box through setChecked, which does not emit clicked, so colours,
    // configuration and key labels are brought into line here.
    chkSPClick();
}

void TfrmContest::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising also hides the window spontaneously; the score timer and the contest group then
    // stay as they are.
    if (event->spontaneous())
        return;
    tmrScore->stop();
    if (QsoLink.ShowContestGroup)
        QsoLink.ShowContestGroup(false);
    Guarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    });
}

void TfrmContest::closeEvent(QCloseEvent *event)
{
    tmrScore->stop();
    // A failure while saving is reported but does not keep the window from closing.
    Guarded(this, [this] {
        SaveSettings();
        // Leaves this shared flag on once the contest window is closed. The user's own choice is
        // not lost, since SaveSettings has just stored it separately as SP.
        if (ConfigIni)
            ConfigIni->WriteBool(QStringLiteral("CW"), QStringLiteral("S&P"), true);
        if (QsoLink.UpdateFKeyLabels)
            QsoLink.UpdateFKeyLabels();
    });
    QWidget::closeEvent(event);
}
