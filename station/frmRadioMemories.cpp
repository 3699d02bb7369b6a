/*
 * Keeps a table of radio memories (frequency, mode, bandwidth, info) and sends a chosen one to the
 * rig window. The grid widget is the only store here: cells hold plain text, and adding, editing,
 * import, export and search work on them directly. The entry dialog checks its fields before it
 * accepts, and the memory window then copies them out while the dialog object still exists. Rows
 * are counted in two ways, from 0 inside the grid and from 1 for the memory numbers shown to the
 * user. Tuning needs a selection first: a press or a cursor move sets it, and the double click
 * uses it up.
 */
#include "station/frmRadioMemories.h"

#include "ui_frmAddRadioMemory.h"
#include "ui_frmRadioMemories.h"
#include "ui_frmTRXControl.h"

#include "core/dmUtils.h"
#include "platform/ui/InputQuery.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"
#include "station/frmTRXControl.h"

#include <QAction>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextStream>

namespace {

// A cell that was never filled has no item, so it reads as empty text instead of being
// dereferenced.
QString Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The grid owns the new item and deletes the one it replaces, so a pointer to an old item must not
// be kept across this call.
void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// The frequency as the grid shows it; a text that is no number stays.
QString FreqCell(const QString &freq, int decimals)
{
    // With three decimals the text 10120.0 becomes 10120.000.
    const std::optional<double> value = ReadDecimal(freq);
    return value ? QString::number(*value, 'f', decimals) : freq;
}

const char cWrongFormat[] = "File has wrong format at line %1\r\n\r\nRight format is freq(in kHz);mode;bandwidth,info"
                            "\r\n\r\ne.g.\r\n\r\n10120.0;CW;300.text";

} // namespace

// ---- New/edit dialog ----

TfrmAddRadioMemory::TfrmAddRadioMemory(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmAddRadioMemory>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // FormCreate: the program's modes with USB and LSB in place of SSB.
    QComboBox *modes = ui->cmbMode;
    // The list has to be filled before SSB is looked up. Without dmUtils it starts empty and ends
    // up with just USB and LSB.
    if (dmUtils)
        dmUtils->FillModeCombo(modes);
    if (const int ssb = modes->findText(QStringLiteral("SSB")); ssb >= 0)
        modes->removeItem(ssb);
    // An index past the end appends, so these two inserts also work on an empty or very short
    // list.
    modes->insertItem(1, QStringLiteral("USB"));
    modes->insertItem(2, QStringLiteral("LSB"));
    // No mode is preselected, and Button1Click refuses the blank field, so the user has to choose
    // one.
    modes->setCurrentIndex(-1);
    // Typed text must not join the list, because Button1Click accepts a mode only if the list
    // contains it.
    modes->setInsertPolicy(QComboBox::NoInsert);
    // completer() and lineEdit() return null on a combo box that is not editable, so the form has
    // to keep cmbMode editable.
    modes->completer()->setCompletionMode(QCompleter::InlineCompletion);
    modes->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // setText fires this signal again, but the second pass finds the text already in capitals and
    // stops. The cursor is put back because setText moves it to the end, which would disturb
    // typing in the middle of a word.
    connect(modes, &QComboBox::editTextChanged, this, [modes](const QString &text) {
        if (text != text.toUpper()) {
            QLineEdit *edit = modes->lineEdit();
            const int cursor = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
        }
    });
    // Digits only, so neither a sign nor a decimal point gets in. The pattern also matches an
    // empty field; whether the text is a usable number is decided in Button1Click.
    ui->edtWidth->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    for (QWidget *field : {static_cast<QWidget *>(ui->edtFreq), static_cast<QWidget *>(ui->cmbMode),
                           static_cast<QWidget *>(ui->edtWidth), static_cast<QWidget *>(ui->edtInfo)})
        field->installEventFilter(this);
    // A filter sees only events sent to the object it is installed on, and the line edit inside
    // the combo box is an object of its own.
    ui->cmbMode->lineEdit()->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TfrmAddRadioMemory::~TfrmAddRadioMemory() = default;

void TfrmAddRadioMemory::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after minimising. Skipping it
    // keeps the dialog where the user moved it.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmAddRadioMemory::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // Puts the dialog's middle on the owner's middle. With the owner centred at (500, 400) and a
    // dialog of 300 by 200, rect().center() is (149, 99) and the dialog moves to (351, 301).
    if (QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    ui->edtFreq->setFocus();
}

// Judges single characters, not the number as a whole: 1.2.3 passes here and is left to
// ReadDecimal in Button1Click. Empty text passes too.
bool TfrmAddRadioMemory::edtFreqKeyPress(const QString &typed)
{
    for (const QChar c : typed)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QChar(8))
            return false;
    return true;
}

bool TfrmAddRadioMemory::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true ends the key here. Passed on, Enter could also reach the dialog's own
        // default button handling.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ui->Button1->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Only printable characters are tested, so arrows, Tab and editing shortcuts still reach
        // the field.
        if (watched == ui->edtFreq && !key->text().isEmpty() && key->text().at(0).isPrint()
            && !edtFreqKeyPress(key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Stops at the first bad field and puts the focus there. accept() is reached only when frequency,
// mode and bandwidth all pass, and acAddExecute and acEditExecute rely on that, since they copy
// the texts without another test. The info text is free.
void TfrmAddRadioMemory::Button1Click()
{
    if (!ReadDecimal(ui->edtFreq->text())) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Please enter correct frequency"), mtError, mbOK, this);
        ui->edtFreq->setFocus();
        return;
    }
    // findText compares exactly and with case, which works for typed modes because they are turned
    // into capitals. An imported mode that is not in the list has to be changed before an edit can
    // be accepted.
    if (ui->cmbMode->currentText().isEmpty() || ui->cmbMode->findText(ui->cmbMode->currentText()) < 0) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Please enter correct mode"), mtError, mbOK, this);
        ui->cmbMode->setFocus();
        return;
    }
    if (!ReadInteger(ui->edtWidth->text())) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Please enter correct bandwidth"), mtError, mbOK, this);
        ui->edtWidth->setFocus();
        return;
    }
    accept();
}

// ---- Memory window ----

TfrmRadioMemories::TfrmRadioMemories(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmRadioMemories>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // FormCreate: an empty grid.
    ui->sgrdMem->setRowCount(0);
    // The header sends sectionClicked only while its sections are clickable, and the search starts
    // from that signal.
    ui->sgrdMem->horizontalHeader()->setSectionsClickable(true);
    // Buttons and menu entries go through these actions, so both run the same guarded handler. The
    // window is the parent and deletes them.
    auto action = [this](const char *name, const QString &text, void (TfrmRadioMemories::*handler)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
        return a;
    };
    acAdd = action("acAdd", QStringLiteral("Add"), &TfrmRadioMemories::acAddExecute);
    acEdit = action("acEdit", QStringLiteral("Edit"), &TfrmRadioMemories::acEditExecute);
    acDelete = action("acDelete", QStringLiteral("Delete"), &TfrmRadioMemories::acDeleteExecute);
    acImport = action("acImport", QStringLiteral("Import from CSV"), &TfrmRadioMemories::acImportExecute);
    acExport = action("acExport", QStringLiteral("Export to CSV"), &TfrmRadioMemories::acExportExecute);
    popMem = new QMenu(this);
    popMem->setObjectName(QStringLiteral("popMem"));
    popMem->addAction(acImport);
    popMem->addAction(acExport);
    connect(ui->btnAdd, &QPushButton::clicked, acAdd, &QAction::trigger);
    connect(ui->btnEdit, &QPushButton::clicked, acEdit, &QAction::trigger);
    connect(ui->btnDelete, &QPushButton::clicked, acDelete, &QAction::trigger);
    connect(ui->btnDelAll, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnDelAllClick(); }); });
    connect(ui->btnMore, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnMoreClick(); }); });
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Turns the grid row into the memory number: row 4 becomes memory 5. Row -1 means that the
    // grid has no current cell, and the old selection stays.
    auto select = [this](int row) {
        if (row >= 0)
            RunGuarded(this, [this, row] { sgrdMemSelectCell(row + 1); });
    };
    // Both signals are needed. A cursor key gives only the change, and a press on the cell that is
    // already current gives only the press; without the latter, the same memory could not be
    // selected again after a double click has used up the selection.
    connect(ui->sgrdMem, &QTableWidget::currentCellChanged, this, [select](int row) { select(row); });
    connect(ui->sgrdMem, &QTableWidget::cellPressed, this, [select](int row) { select(row); });
    connect(ui->sgrdMem, &QTableWidget::cellDoubleClicked, this,
            [this] { RunGuarded(this, [this] { sgrdMemDblClick(); }); });
    connect(ui->sgrdMem->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded(this, [this, column] { sgrdMemHeaderClick(column); }); });
}

TfrmRadioMemories::~TfrmRadioMemories() = default;

QTableWidget *TfrmRadioMemories::Grid() const
{
    return ui->sgrdMem;
}

void TfrmRadioMemories::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmRadioMemories::FormShow()
{
    // Lets FormClose work once more, so the placement is stored once for each showing.
    Closed = false;
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    ShownModeless = false;
    UpdateLines();
    SearchRow = 1;
    SearchText.clear();
}

// accept() and reject() both end here. FormClose has to run before the base class hides the
// window, because it stores the placement only while the window is visible.
void TfrmRadioMemories::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmRadioMemories::FormClose()
{
    if (Closed)
        return;
    Closed = true;
    if (dmUtils && isVisible())
        dmUtils->StoreWindowPlacement(this);
}

void TfrmRadioMemories::UpdateLines()
{
    ui->lblLines->setText(QString::number(ui->sgrdMem->rowCount()));
}

// Appends at the end without checking anything; the entry dialog or the import has done that
// before. The count taken before insertRow is the index of the new row.
void TfrmRadioMemories::AddToGrid(const QString &freq, const QString &mode, const QString &bandwidth,
                                  const QString &info)
{
    QTableWidget *grid = ui->sgrdMem;
    const int row = grid->rowCount();
    grid->insertRow(row);
    SetCell(grid, row, 0, FreqCell(freq, 3));
    SetCell(grid, row, 1, mode);
    SetCell(grid, row, 2, bandwidth);
    SetCell(grid, row, 3, info);
    UpdateLines();
}

void TfrmRadioMemories::acAddExecute()
{
    // The dialog lives on the stack, so its fields can still be read after it has closed.
    TfrmAddRadioMemory dialog(this);
    if (ExecStationDialog(dialog) != QDialog::Accepted)
        return;
    auto *f = dialog.Form();
    AddToGrid(f->edtFreq->text(), f->cmbMode->currentText(), f->edtWidth->text(), f->edtInfo->text());
}

void TfrmRadioMemories::acEditExecute()
{
    QTableWidget *grid = ui->sgrdMem;
    const int row = grid->currentRow();
    if (row < 0 || row >= grid->rowCount())
        return;
    TfrmAddRadioMemory dialog(this);
    auto *f = dialog.Form();
    f->edtFreq->setText(Cell(grid, row, 0));
    // findText gives -1 for a mode outside the list, which clears the field; the stored text is
    // then put in as typed text so that the user sees it.
    f->cmbMode->setCurrentIndex(f->cmbMode->findText(Cell(grid, row, 1)));
    if (f->cmbMode->currentIndex() < 0)
        f->cmbMode->setEditText(Cell(grid, row, 1));
    f->edtWidth->setText(Cell(grid, row, 2));
    f->edtInfo->setText(Cell(grid, row, 3));
    if (ExecStationDialog(dialog) != QDialog::Accepted)
        return;
    // Six decimals are kept here: 7074.1234 becomes 7074.123400, where AddToGrid would round it to
    // 7074.123.
    SetCell(grid, row, 0, FreqCell(f->edtFreq->text(), 6));
    SetCell(grid, row, 1, f->cmbMode->currentText());
    SetCell(grid, row, 2, f->edtWidth->text());
    SetCell(grid, row, 3, f->edtInfo->text());
}

void TfrmRadioMemories::acDeleteExecute()
{
    QTableWidget *grid = ui->sgrdMem;
    if (grid->rowCount() == 0) {
        MessageDlg(QStringLiteral("Info..."), QStringLiteral("There is nothing to delete"), mtInformation, mbOK, this);
        return;
    }
    // currentRow() is -1 when no cell is current, and then the first row is removed. The test
    // above guarantees that row 0 exists.
    grid->removeRow(qMax(0, grid->currentRow()));
    UpdateLines();
}

void TfrmRadioMemories::btnDelAllClick()
{
    QTableWidget *grid = ui->sgrdMem;
    if (grid->rowCount() == 0) {
        MessageDlg(QStringLiteral("Info..."), QStringLiteral("There is nothing to delete"), mtInformation, mbOK, this);
        return;
    }
    grid->setRowCount(0);
    UpdateLines();
}

void TfrmRadioMemories::btnMoreClick()
{
    // popup() returns at once, so the menu has to outlive this call, which it does as a child of
    // the window.
    popMem->popup(ui->btnMore->mapToGlobal(QPoint(10, 10)));
}

// Returns an empty string for Cancel, which both callers take as a reason to do nothing. Saving
// allows a name that does not exist yet, and a name typed without a suffix gets csv.
QString TfrmRadioMemories::AskFileName(bool save)
{
    QFileDialog dialog(this);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The answerer gets the dialog fully set up, so it can inspect the filter and the mode before
    // it replies.
    if (FileDialogAnswerer)
        return FileDialogAnswerer(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TfrmRadioMemories::acExportExecute()
{
    const QString fileName = AskFileName(true);
    if (fileName.isEmpty())
        return;
    QTableWidget *grid = ui->sgrdMem;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Could not write ") + fileName + QStringLiteral(": ")
                       + file.errorString(), mtError, mbOK, this);
        return;
    }
    QTextStream out(&file);
    for (int row = 0; row < grid->rowCount(); ++row)
        out << Cell(grid, row, 0) << ';' << Cell(grid, row, 1) << ';' << Cell(grid, row, 2) << ';'
            << Cell(grid, row, 3) << '\n';
    // The stream has its own buffer. It must be emptied into the file before the status is read
    // and the file is committed.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Could not write ") + fileName + QStringLiteral(": ")
                       + file.errorString(), mtError, mbOK, this);
        return;
    }
    ShowMessage(QStringLiteral("File saved to ") + fileName, this);
}

// Works in two passes: all lines are read and checked first, and only then are rows added. One bad
// line therefore refuses the whole file and leaves the grid unchanged. Imported memories come
// after the existing ones.
void TfrmRadioMemories::acImportExecute()
{
    const QString fileName = AskFileName(false);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.exists()) {
        ShowMessage(QStringLiteral("File not found!"), this);
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessageDlg(QStringLiteral("Error..."), QStringLiteral("Could not read ") + fileName + QStringLiteral(": ")
                       + file.errorString(), mtError, mbOK, this);
        return;
    }
    QTextStream in(&file);
    QList<QStringList> memories;
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine();
        ++line;
        const QStringList fields = text.split(QLatin1Char(';'));
        // 10120.0;CW;300;text passes. 10120.0;CW;300 has three fields and is refused, as is a
        // blank line. The info may be empty, but the semicolon before it is required.
        if (fields.size() != 4 || !ReadDecimal(fields[0]) || fields[1].isEmpty() || !ReadInteger(fields[2])) {
            MessageDlg(QStringLiteral("Error..."), QString::fromLatin1(cWrongFormat).arg(line), mtError, mbOK, this);
            return;
        }
        // Long texts are cut without a message, after the check has seen them in full.
        memories.append({fields[0].left(20), fields[1].left(10), fields[2].left(8), fields[3].left(25)});
    }
    for (const QStringList &memory : memories)
        AddToGrid(memory[0], memory[1], memory[2], memory[3]);
    ShowMessage(QStringLiteral("File has been imported"), this);
}

// The selection is static, so all instances of this window share it and it outlives each of them.
void TfrmRadioMemories::sgrdMemSelectCell(int row)
{
    SelectedRow = row;
    RowSelected = true;
    ui->lblSelected->setText(QString::number(row));
}

// Uses up the selection, so another double click needs a new press or cursor move first.
void TfrmRadioMemories::sgrdMemDblClick()
{
    if (!RowSelected)
        return;
    QTableWidget *grid = ui->sgrdMem;
    const int row = SelectedRow - 1;
    RowSelected = false;
    // The stored number is not adjusted when rows are deleted, so it may lie past the end by now.
    if (row < 0 || row >= grid->rowCount())
        return;
    const double freq = ReadDecimal(Cell(grid, row, 0)).value_or(0);
    const QString mode = Cell(grid, row, 1);
    const int passband = int(ReadInteger(Cell(grid, row, 2)).value_or(0));
    const QString info = Cell(grid, row, 3);
    // An unreadable frequency was turned into 0 above and ends here, before the rig window is
    // touched.
    if (freq <= 0 || !frmTRXControl)
        return;
    frmTRXControl->SetModeFreqBandwidth(freq, mode, passband);
    QLineEdit *memNr = frmTRXControl->Form()->edtMemNr;
    // The last memory is marked by colour: number 5 of 5 is coloured, number 4 gets the normal
    // look. The text is the info, or M 5 if there is none.
    memNr->setStyleSheet(SelectedRow == grid->rowCount() ? QStringLiteral("color: #ff00ff") : QString());
    memNr->setText(info.isEmpty() ? QStringLiteral("M ") + QString::number(SelectedRow) : info);
    frmTRXControl->MemInfoStep = 1;
}

void TfrmRadioMemories::sgrdMemHeaderClick(int column)
{
    static const char *const cWords[] = {"frequency", "mode", "bandwidth", "info"};
    if (column < 0 || column > 3)
        return;
    // Edits a copy, so Cancel leaves the last search text as it was.
    QString text = SearchText;
    if (!InputQuery(QStringLiteral("Search from ") + QLatin1String(cWords[column]),
                    QStringLiteral("Enter search string.\r\nStart with + to start from row 1,\r\notherwise continue from row ")
                        + QString::number(SearchRow),
                    text, this))
        return;
    // The plus sign is taken off before the text is stored: +abc looks for abc from row 1.
    if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
        SearchRow = 1;
    }
    SearchText = text;
    QTableWidget *grid = ui->sgrdMem;
    for (int number = qMax(1, SearchRow); number <= grid->rowCount(); ++number) {
        // Finds the text anywhere in the cell and respects case. An empty search text matches the
        // first row tried.
        if (Cell(grid, number - 1, column).contains(text, Qt::CaseSensitive)) {
            // Moving the current cell also fires currentCellChanged, which makes the hit the
            // selected memory.
            grid->setCurrentCell(number - 1, column);
            grid->scrollToItem(grid->item(number - 1, column));
            // The next search goes on below the hit: found in row 2 of 5, it starts at row 3. A
            // hit in the last row leaves SearchRow alone, so it is not moved past the end.
            if (number < grid->rowCount())
                SearchRow = number + 1;
            return;
        }
    }
    ShowMessage(QStringLiteral("None found!"), this);
}
