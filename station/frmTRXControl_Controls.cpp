// The rig window's own controls: band, mode, VFO, power and user buttons,
// the memory keys, the frequency input, the rig selector, the menu and the
// window keys. Each acts through the rig operations of the window; without
// a rig client they change nothing on the rig.
#include "station/frmTRXControl.h"

#include "ui_frmTRXControl.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/WorkThenFinish.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"
#include "station/frmRadioMemories.h"
#include "ui_frmRadioMemories.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QWheelEvent>

#include <cmath>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

// RunUsrCommand and TogglePanel take their setting names through here, so a name read elsewhere
// must be converted the same way.
QString Key(const QString &name)
{
    return TdmUtils::PlatformKey(name);
}

const QString cTRX = QStringLiteral("TRX");

// kHz as fixed point with at most four decimals, trailing zeros dropped.
QString KHzText(double kHz)
{
    QString text = QString::number(kHz, 'f', 4);
    // Four fixed decimals guarantee a point, which ends this loop before it reaches the whole
    // part: 7000 gives "7000.0000", then "7000." and finally "7000", while 14074.6 ends as
    // "14074.6".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The dynamic class of an error, as the memory list's failure names it.
QString ErrorClassName(const std::exception &error)
{
    int status = 0;
    // The demangler allocates the buffer with malloc, so it must go back through std::free, and
    // only after the text has been copied. On failure the pointer is null and the raw type name is
    // used; freeing null does nothing.
    char *name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(error).name());
    std::free(name);
    return text;
}

} // namespace

// Needs the form's widgets in place, because the event filter at the end reaches just the children
// that exist at this moment.
void TfrmTRXControl::ConnectControls()
{
    // The handler is copied into the connection, as the local one ends with this method. The
    // window is the context object, so the connection ends with it.
    auto onClick = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { RunGuarded(this, handler); });
    };
    const auto bands = BandButtons();
    // The position in BandButtons is the tag handed to btnBandClick, so the order of that array
    // decides which band a button selects.
    for (size_t tag = 0; tag < bands.size(); ++tag)
        onClick(bands[tag], [this, tag] { btnBandClick(int(tag)); });
    onClick(ui->btnCW, [this] { btnCWClick(); });
    onClick(ui->btnSSB, [this] { btnSSBClick(); });
    onClick(ui->btnDATA, [this] { btnDATAClick(); });
    onClick(ui->btnAM, [this] { btnAMClick(); });
    onClick(ui->btnFM, [this] { btnFMClick(); });
    onClick(ui->btnVFOA, [this] { btnVFOClick(VfoA); });
    onClick(ui->btnVFOB, [this] { btnVFOClick(VfoB); });
    onClick(ui->btnMemUp, [this] { btnMemStepClick(true); });
    onClick(ui->btnMemDwn, [this] { btnMemStepClick(false); });
    onClick(ui->btnMemWri, [this] { btnMemWriClick(); });
    onClick(ui->btPon, [this] { btPowerClick(ui->btPon); });
    onClick(ui->btPoff, [this] { btPowerClick(ui->btPoff); });
    onClick(ui->btPstby, [this] { btPowerClick(ui->btPstby); });
    onClick(ui->btnUsr1, [this] { RunUsrCommand(RigNumber, QStringLiteral("1")); });
    onClick(ui->btnUsr2, [this] { RunUsrCommand(RigNumber, QStringLiteral("2")); });
    onClick(ui->btnUsr3, [this] { RunUsrCommand(RigNumber, QStringLiteral("3")); });
    // Only a choice of the user switches the rig; filling the list does not.
    connect(ui->cmbRig, &QComboBox::activated, this, [this] {
        RunGuarded(this, [this] {
            cmbRigCloseUp();
            cmbRigChange();
        });
    });

    auto onMenu = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    };
    onMenu(ui->mnuOpenMem, [this] { acAddModMemExecute(true); });
    onMenu(ui->acAddModMem, [this] { acAddModMemExecute(false); });
    onMenu(ui->mnuShowInfo, [this] { TogglePanel(ui->gbInfo, ui->mnuShowInfo, QStringLiteral("MemShowInfo")); });
    onMenu(ui->mnuShowVfo, [this] { TogglePanel(ui->gbVfo, ui->mnuShowVfo, QStringLiteral("ShowVfo")); });
    onMenu(ui->mnuShowUsr, [this] { TogglePanel(ui->pnlUsr, ui->mnuShowUsr, QStringLiteral("ShowUsr")); });
    onMenu(ui->mnuShowPwr, [this] { TogglePanel(ui->pnlPower, ui->mnuShowPwr, QStringLiteral("PowerButtons")); });
    // The preferences open on their rig page.
    onMenu(ui->mnuProgPref, [this] {
        // The link is empty until the QSO window sets it. The page number is written before the
        // action runs, so it is already stored when the preferences open.
        if (!NewQSO.Preferences) {
            ShowNotAvailable(ui->mnuProgPref->text(), this);
            return;
        }
        ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 5);
        NewQSO.Preferences();
    });

    // The window sees the keys before its controls; the frequency box and
    // its input field report their mouse and key events here.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// ---- buttons ----

void TfrmTRXControl::btnBandClick(int tag)
{
    MarkBand(QString());
    // The mode is read once, so the default frequency is looked up for the same mode that is then
    // set. Without Radio it is empty.
    const QString mode = GetMode();
    SetModeFreq(mode, GetDefaultFreq(tag, mode));
    // Marks the button at once instead of at the next display tick. The tag indexes the array
    // directly and must lie within 0 to 11.
    SetButtonBold(BandButtons()[size_t(tag)], true);
    ui->edtMemNr->clear();
}

void TfrmTRXControl::btnCWClick()
{
    // A mode picked by hand need not match the memory last recalled, so its number is taken off
    // the display.
    ui->edtMemNr->clear();
    SetMode(QStringLiteral("CW"), GetModeBandwidth(QStringLiteral("CW")));
}

void TfrmTRXControl::btnSSBClick()
{
    ui->edtMemNr->clear();
    bool ok = false;
    // Rounds to 100 Hz before comparing, and the limits themselves count as lower sideband:
    // "14.07400" gives USB, "5.35000" USB, "7.10000" LSB, and 10.00004 becomes 10 and gives LSB. A
    // display without a frequency ends in LSB too.
    const double mhz = std::round(DisplayedFreq().toDouble(&ok) * 10000) / 10000;
    const bool upper = ok && ((mhz > 5 && mhz < 6) || mhz > 10);
    // The passband is looked up under "SSB" for both sidebands, while the rig gets the resolved
    // one.
    SetMode(upper ? QStringLiteral("USB") : QStringLiteral("LSB"), GetModeBandwidth(QStringLiteral("SSB")));
}

void TfrmTRXControl::btnDATAClick()
{
    ui->edtMemNr->clear();
    SetMode(QStringLiteral("RTTY"), GetModeBandwidth(QStringLiteral("RTTY")));
}

void TfrmTRXControl::btnAMClick()
{
    ui->edtMemNr->clear();
    SetMode(QStringLiteral("AM"), GetModeBandwidth(QStringLiteral("AM")));
}

void TfrmTRXControl::btnFMClick()
{
    ui->edtMemNr->clear();
    SetMode(QStringLiteral("FM"), GetModeBandwidth(QStringLiteral("FM")));
}

void TfrmTRXControl::btnVFOClick(int vfo)
{
    // No button is marked here; MarkVfo does that from the VFO the rig reports.
    if (Radio)
        Radio->SetCurrVFO(TVfo(vfo));
}

void TfrmTRXControl::btnMemStepClick(bool up)
{
    if (!dmData)
        return;
    double freq = 0;
    QString mode, info;
    int bandwidth = 0;
    if (up)
        dmData->NextFreqMemory(freq, mode, bandwidth, info);
    else
        dmData->PreviousFreqMemory(freq, mode, bandwidth, info);
    // The frequency starts at 0, so when no memory is delivered the rig stays as it is.
    if (freq > 0)
        SetModeFreqBandwidth(freq, mode, bandwidth);
}

void TfrmTRXControl::btnMemWriClick()
{
    // A rig that reports no frequency has nothing worth storing, so the memories are not even
    // loaded.
    if (!Radio || !dmData || Radio->GetFreqKHz() <= 0)
        return;
    CloseMemoryList();
    // The memory window's grid, loaded and saved without showing it.
    TfrmRadioMemories memories(this);
    QTableWidget *grid = memories.Grid();
    dmData->LoadFreqMemories(grid);
    // Tested again after the load and before the row is added, so a rig that is gone or reports no
    // mode leaves the stored memories untouched.
    if (!Radio || Radio->GetRawMode().isEmpty())
        return;
    const int row = grid->rowCount();
    grid->insertRow(row);
    // Fifteen significant digits keep 14074.1 as "14074.1", without binary rounding noise and
    // without an exponent at rig frequencies.
    grid->setItem(row, 0, new QTableWidgetItem(QString::number(Radio->GetFreqKHz(), 'g', 15)));
    grid->setItem(row, 1, new QTableWidgetItem(Radio->GetRawMode()));
    grid->setItem(row, 2, new QTableWidgetItem(QString::number(Radio->GetPassband())));
    // The grid holds the loaded memories with the new one below them, so saving it keeps the old
    // entries.
    dmData->SaveFreqMemories(grid);
    ui->edtMemNr->setStyleSheet(QStringLiteral("color: red"));
    ui->edtMemNr->setText(QStringLiteral("MW ok"));
    MemInfoStep = 1;
}

void TfrmTRXControl::CloseMemoryList()
{
    // MemoryList is a QPointer and turns null when the window is deleted, here or on closing, so a
    // second call does nothing.
    if (MemoryList)
        delete MemoryList.data();
}

void TfrmTRXControl::acAddModMemExecute(bool asList)
{
    CloseMemoryList();
    if (!dmData)
        return;
    if (asList) {
        auto *list = new TfrmRadioMemories(this);
        // The user's closing of the list frees it, and MemoryList then clears itself; nothing else
        // has to track its lifetime.
        list->setAttribute(Qt::WA_DeleteOnClose);
        MemoryList = list;
        try {
            list->show();
            list->Form()->Panel1->hide();
            list->ShownModeless = true;
            dmData->LoadFreqMemories(list->Grid());
            list->UpdateLines();
        } catch (const std::exception &error) {
            // A list that failed to load is not left open half filled. The message comes after the
            // deletion and names the class and text of the error.
            delete list;
            ShowMessage(QStringLiteral("Could not load memories: ") + ErrorClassName(error) + QLatin1Char('\n')
                            + QString::fromUtf8(error.what()),
                        this);
        }
        return;
    }
    // The modal window lives on the stack, and with a result other than Accepted its edited grid
    // is dropped.
    TfrmRadioMemories memories(this);
    dmData->LoadFreqMemories(memories.Grid());
    if (ExecStationDialog(memories) == QDialog::Accepted)
        dmData->SaveFreqMemories(memories.Grid());
}

void TfrmTRXControl::btPowerClick(QPushButton *button)
{
    if (!Radio)
        return;
    // A button that is neither on nor off counts as standby, so a further power button would need
    // a branch of its own.
    if (button == ui->btPon)
        Radio->PowerOn();
    else if (button == ui->btPoff)
        Radio->PowerOff();
    else
        Radio->PowerStandby();
    // The bold face shows which button was pressed last, not a state read back from the rig.
    for (QPushButton *power : {ui->btPon, ui->btPoff, ui->btPstby})
        SetButtonBold(power, power == button);
}

void TfrmTRXControl::RunUsrCommand(const QString &rigNumber, const QString &digit)
{
    if (!ConfigIni)
        return;
    // Rig number "2" and digit "1" address section TRX2 and the name usr1, before its conversion
    // by Key.
    const QString text =
        ConfigIni->ReadString(cTRX + rigNumber, Key(QStringLiteral("usr") + digit), QString()).trimmed();
    // The user's own set-up: "RUN" starts a program of their choice.
    if (text.toUpper().startsWith(QLatin1String("RUN"))) {
        // The prefix matches in either case and is cut off by its length: "run mylog -x" starts
        // "mylog -x". Other text goes to the rig unchanged apart from the trimming.
        if (dmUtils)
            dmUtils->RunOnBackground(text.mid(3).trimmed());
    } else if (Radio) {
        Radio->SendRawCommand(text);
    }
}

void TfrmTRXControl::cmbRigChange()
{
    ui->cmbRig->hide();
    ui->lblInitRig->show();
    // Events are processed while the rig connects, so the window can be gone when the finishing
    // step runs; the guarded pointer lets that step notice.
    QPointer<TfrmTRXControl> self(this);
    RunThenFinish([this] { InitializeRig(); },
                  [self] {
                      if (!self)
                          return;
                      self->ui->lblInitRig->hide();
                      self->ui->cmbRig->show();
                  });
}

void TfrmTRXControl::TogglePanel(QWidget *panel, QAction *item, const QString &key)
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // whole window is not shown, and the toggle would then go the wrong way.
    const bool on = panel->isHidden();
    panel->setVisible(on);
    item->setChecked(on);
    if (ConfigIni)
        ConfigIni->WriteBool(cTRX, Key(key), on);
}

// ---- frequency input ----

void TfrmTRXControl::OpenFreqInput()
{
    // Editing starts from the text on display, "0.00000" when the rig gives no frequency.
    ui->edtFreqInput->setText(DisplayedFreq());
    ui->edtFreqInput->setFont(ui->lblFreq->font());
    ui->edtFreqInput->setStyleSheet(QStringLiteral("background-color: yellow"));
    ui->edtFreqInput->show();
    ui->edtFreqInput->raise();
    ui->edtFreqInput->setFocus();
    ui->edtFreqInput->setCursorPosition(int(ui->edtFreqInput->text().size()));
}

bool TfrmTRXControl::FreqInputAccepts(const QString &typed) const
{
    // Control characters pass, so Backspace, Delete and shortcuts such as paste keep working;
    // pasted text is therefore judged in CommitFreqInput. A point is refused once the field holds
    // one.
    for (const QChar c : typed) {
        if (c == QLatin1Char('.')) {
            if (ui->edtFreqInput->text().contains(QLatin1Char('.')))
                return false;
        } else if (!c.isDigit() && c.category() != QChar::Other_Control && c != QChar(0x7f)) {
            return false;
        }
    }
    return true;
}

void TfrmTRXControl::CommitFreqInput()
{
    // Cleared first, so that a Leave event caused by hiding the field does not commit a second
    // time.
    FreqInputActive = false;
    // Read strictly: a pasted "1e3", "inf" or "0x10" is no frequency.
    if (const std::optional<double> mhz = ReadDecimal(ui->edtFreqInput->text())) {
        // Counts in steps of 100 Hz, then converts to kHz: 14.07456 MHz is 140745.6 steps, rounded
        // to 140746, which is 14074.6 kHz.
        const double kHz = std::round(*mhz * 10000) / 10;
        ui->edtFreqInput->hide();
        SetModeFreq(GetMode(), KHzText(kHz));
        return;
    }
    // Unreadable text closes the field and leaves the rig where it is.
    ui->edtFreqInput->clear();
    ui->edtFreqInput->hide();
}

void TfrmTRXControl::FreqInputWheel(int direction, Qt::KeyboardModifiers modifiers)
{
    // Marks the field as changed by the wheel, which lets FilterEvent commit it when the mouse
    // leaves.
    FreqInputActive = true;
    const std::optional<double> read = ReadDecimal(ui->edtFreqInput->text());
    if (!read) {
        ui->edtFreqInput->clear();
        return;
    }
    const double mhz = *read;
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    // Counted in units of 100 Hz: Shift steps 1 kHz, Ctrl 10 kHz and both together 1 MHz. Other
    // modifiers were masked out above.
    qint64 step = 1; // 100 Hz
    if (mods == (Qt::ShiftModifier | Qt::ControlModifier))
        step = 10000;
    else if (mods == Qt::ControlModifier)
        step = 100;
    else if (mods == Qt::ShiftModifier)
        step = 10;
    // Whole units keep repeated steps from drifting, and the result stops at 0. From 14.074 a Ctrl
    // step up goes from 140740 to 140840 units, shown as "14.08400" and sent as 14084 kHz.
    const qint64 units = std::max<qint64>(0, std::llround(mhz * 10000) + (direction < 0 ? -step : step));
    ui->edtFreqInput->setText(QString::number(double(units) / 10000, 'f', 5));
    if (Radio)
        Radio->SetFreqKHz(double(units) / 10);
}

// ---- events ----

bool TfrmTRXControl::eventFilter(QObject *watched, QEvent *event)
{
    // Stays false unless FilterEvent returns normally, so an event whose handling failed is passed
    // on instead of being swallowed.
    bool consumed = false;
    RunGuarded(this, [&] { consumed = FilterEvent(watched, event); });
    return consumed || QMainWindow::eventFilter(watched, event);
}

bool TfrmTRXControl::FilterEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool input = watched == ui->edtFreqInput;
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is removed because FormKeyDown compares modifiers exactly; Ctrl+1 on the
        // keypad would otherwise not match. Window keys come before the check of typed digits.
        if (FormKeyDown(key->key(), key->modifiers() & ~Qt::KeypadModifier))
            return true;
        if (input && !key->text().isEmpty() && !FreqInputAccepts(key->text()))
            return true;
        return false;
    }
    if (type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (NewQSO.FocusCallField)
                NewQSO.FocusCallField();
            return true;
        }
        // Enter acts on release, for the main and the keypad key alike.
        if (input && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            CommitFreqInput();
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (watched == ui->gbFreq || watched == ui->lblFreq) {
            OpenFreqInput();
            return true;
        }
        if (input) {
            // The release still goes on to the field, which finishes its own mouse handling.
            CommitFreqInput();
            return false;
        }
        return false;
    }
    if (type == QEvent::Wheel && input) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A purely horizontal turn has no vertical part and changes nothing, but is consumed all
        // the same.
        const int delta = wheel->angleDelta().y();
        if (delta != 0)
            FreqInputWheel(delta, wheel->modifiers());
        return true;
    }
    // Digits typed without a wheel turn do not set the flag here, so moving the mouse away leaves
    // them open for editing.
    if (type == QEvent::Leave && input && FreqInputActive)
        CommitFreqInput();
    return false;
}

bool TfrmTRXControl::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F && shift == Qt::AltModifier) {
        if (dmUtils && dmUtils->EnterFreqDialog)
            dmUtils->ShowEnterFreqDialog();
        else
            ShowNotAvailable(QStringLiteral("Enter freq"), this);
        return true;
    }
    // Qt's digit key codes equal the character codes, so Ctrl+3 hands over "3". The key is
    // consumed even while no QSO window has set the link.
    if (shift == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (NewQSO.SetSplit)
            NewQSO.SetSplit(QString(QChar(key)));
        return true;
    }
    if (shift == Qt::ControlModifier && key == Qt::Key_0) {
        DisableXit();
        return true;
    }
    return false;
}
