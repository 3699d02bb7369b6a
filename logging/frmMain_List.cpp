/*
 * Runs the log list: it ties the grid to the query behind it, lays out and colours the columns,
 * pages through the log and fills the counters and detail labels around it. The query's cursor and
 * the grid's current row follow each other once BindGrid has connected them, and FSyncing marks a
 * move already under way so that the other side does not answer back. FColumns holds the column
 * layout, hidden columns included, and the grid is given its visible part. Paging and cancelling a
 * filter swap the statement through ReloadList.
 */
#include "logging/frmMain.h"

#include "ui_frmMain.h"

#include "core/GridColumns.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "exchange/frmAdifImport.h"
#include "exchange/frmExportPref.h"
#include "exchange/frmExportProgress.h"
#include "logging/frmSearch.h"
#include "logging/frmSort.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace {

// Gives an empty string for a model of another class or a column without a field, so the callers'
// name tests simply fail and the cell keeps its default look.
QString UpperFieldOf(const QAbstractItemModel *model, int column)
{
    auto *data = qobject_cast<const TDataSetModel *>(model);
    const TField *field = data ? data->ColumnField(column) : nullptr;
    return field ? field->FieldName().toUpper() : QString();
}

// Cells: centred columns, the frequency's format and the old-QSO colour.
class TQsoListDelegate : public QStyledItemDelegate
{
public:
    explicit TQsoListDelegate(TfrmMain *window) : QStyledItemDelegate(window), Window(window) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString field = UpperFieldOf(index.model(), index.column());
        if (field == QLatin1String("FREQ")) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            // The text is built from the edit role, the field's value, and replaces the display
            // text that the base class has just put into the option; the base call therefore has
            // to come first.
            option->text = FreqCellText(index.data(Qt::EditRole));
        } else if (IsCentredColumn(field)) {
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        }
        // The colour goes into both palette roles, because a selected row is drawn with
        // HighlightedText and would otherwise lose it.
        if (const std::optional<QColor> colour = Window->dbgrdMainDrawColumnCell(index.row())) {
            option->palette.setColor(QPalette::Text, *colour);
            option->palette.setColor(QPalette::HighlightedText, *colour);
        }
    }

private:
    TfrmMain *Window;
};

// Titles of the centred columns and of the frequency are centred.
class TQsoListHeader : public QHeaderView
{
public:
    explicit TQsoListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Uses the same field test as the cell delegate, so a title and its cells must be changed
    // together. The frequency differs on purpose in one point: its title is centred while its
    // cells are right-aligned.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const QString field = UpperFieldOf(model(), logicalIndex);
        if (field == QLatin1String("FREQ") || IsCentredColumn(field))
            option->textAlignment = Qt::AlignCenter;
    }
};

// A Delphi colour value: 0x00BBGGRR.
QColor ColorOfTColor(qint32 value)
{
    // Red sits in the lowest byte, the reverse of the usual RGB order: 0x00FF8000 gives red 0,
    // green 128 and blue 255.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Returns the position in the layout, or -1 when the name is absent; callers test for a value of 0
// or more. Case is ignored.
qsizetype IndexOfColumn(const TLogListColumns &columns, const QString &name)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    return -1;
}

// Watches the title row for the user's moves and resizes, which are stored
// once the mouse is released (the header reports every step of a drag).
class TTitleWatcher : public QObject
{
public:
    // The header is the parent, so the watcher goes away with it. The filter sits on the viewport
    // because that is the widget of a scroll area that receives the mouse events.
    TTitleWatcher(QHeaderView *header, TfrmMain *window) : QObject(header), Window(window)
    {
        header->viewport()->installEventFilter(this);
        // The signals also fire when code moves or resizes a section. Counting them only while a
        // button is down keeps a restored layout from being saved as if the user had dragged it.
        connect(header, &QHeaderView::sectionMoved, this, [this] { Moved |= Dragging; });
        connect(header, &QHeaderView::sectionResized, this, [this] { Sized |= Dragging; });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            Dragging = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] {
                // Runs on a later turn of the event loop, after the header has finished with the
                // release itself. The flags are copied and cleared before the guarded call, so
                // whatever happens in that call starts from a clean state. If a drag set both
                // flags, the move handler alone runs.
                Dragging = false;
                const bool moved = Moved, sized = Sized;
                Moved = Sized = false;
                RunGuarded(Window, [&] {
                    if (moved)
                        Window->dbgrdMainColumnMoved();
                    else if (sized)
                        Window->dbgrdMainColumnSized();
                });
            });
        // The event is only observed; returning true would swallow it and the header could no
        // longer be dragged or clicked.
        return false;
    }

private:
    TfrmMain *Window;
    bool Dragging = false, Moved = false, Sized = false;
};

} // namespace

// ---------------------------------------------------------------- binding

void TfrmMain::BindGrid()
{
    QTableView *grid = ui->dbgrdMain;
    // The header's own class tells whether the one-time setup has been done, so BindGrid can be
    // called again with each column setup without stacking watchers and delegates.
    if (!dynamic_cast<TQsoListHeader *>(grid->horizontalHeader())) {
        auto *header = new TQsoListHeader(grid);
        header->setSectionsMovable(true);
        header->setSectionsClickable(true);
        header->setHighlightSections(false);
        grid->setHorizontalHeader(header);
        new TTitleWatcher(header, this);
        grid->setItemDelegate(new TQsoListDelegate(this));
        grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    }
    // Leaves when the model is already in place, which also keeps the connections below from being
    // made twice.
    if (!dmData || grid->model() == dmData->dsrMain)
        return;
    // Setting a model gives the view a new selection model, so the connections to it have to
    // follow this line.
    grid->setModel(dmData->dsrMain);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                TSQLQuery *list = List();
                // While FSyncing is set the grid is following the list, and writing the row back
                // would start the loop again.
                if (FSyncing || !list || !list->Active() || !current.isValid())
                    return;
                // Records count from 1 and rows from 0, so row 4 is record 5. The comparison
                // avoids a scroll when the list already stands there.
                if (list->RecNo() != current.row() + 1) {
                    FSyncing = true;
                    try {
                        list->SetRecNo(current.row() + 1);
                    } catch (...) {
                        // Without this reset a failed move would leave the flag set, and grid and
                        // list would stop following each other from then on.
                        FSyncing = false;
                        throw;
                    }
                    FSyncing = false;
                }
                RefreshBoundTexts();
            });
    // A selection change made by SyncGridToList is left out; a change by the user updates the
    // count in the status bar.
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSyncing)
            ShowSelectedCount();
    });
    TSQLQuery *list = dmData->qHAVRIK;
    // With FSyncing set the move came from the grid, whose row is already right, so only the
    // labels need refreshing. Otherwise the list moved by itself and the grid has to follow.
    connect(list, &TDataSet::AfterScroll, this, [this] {
        if (FSyncing)
            RefreshBoundTexts();
        else
            SyncGridToList();
    });
    connect(list, &TDataSet::AfterReset, this, [this] { SyncGridToList(); });
}

void TfrmMain::SyncGridToList()
{
    TSQLQuery *list = List();
    QTableView *grid = ui->dbgrdMain;
    if (list && list->Active() && !list->IsEmpty() && grid->model() == dmData->dsrMain) {
        const int row = int(list->RecNo()) - 1;
        const QModelIndex current = grid->currentIndex();
        if (row >= 0 && row < grid->model()->rowCount() && current.row() != row) {
            // The current column is kept so that the cursor moves straight up or down. Without a
            // current cell the leftmost column on screen is taken; logicalIndexAt answers -1 when
            // there is none, which qMax below turns into 0.
            const int column = current.isValid() ? current.column() : grid->horizontalHeader()->logicalIndexAt(0);
            const QModelIndex target = grid->model()->index(row, qMax(column, 0));
            // A multi-selection stays as it is while the cursor walks.
            const bool keep = grid->selectionModel()->selectedRows().size() > 1;
            // Keeps the currentRowChanged handler from sending the same row back to the list while
            // the index is being set.
            FSyncing = true;
            grid->selectionModel()->setCurrentIndex(target, keep ? QItemSelectionModel::NoUpdate
                                                                 : QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
            FSyncing = false;
            grid->scrollTo(target);
        }
    }
    // Runs even when no row was set, so that an empty or closed list clears the labels.
    RefreshBoundTexts();
}

void TfrmMain::RefreshBoundTexts()
{
    TSQLQuery *list = List();
    // One test for all six labels: without a current record they are blanked and no field is
    // looked up.
    const bool rows = list && list->Active() && !list->IsEmpty();
    auto bind = [&](QLabel *label, const char *field) {
        label->setText(rows ? list->FieldByName(QLatin1String(field))->AsString() : QString());
    };
    bind(ui->dbtComment, "remarks");
    bind(ui->dbtAward, "award");
    bind(ui->dbtQSLSDate, "qsls_date");
    bind(ui->dbtQSLRDate, "qslr_date");
    bind(ui->dbtLoTWQSLS, "lotw_qslsdate");
    bind(ui->dbtLoTWQSLR, "lotw_qslrdate");
}

int TfrmMain::SelectedCount() const
{
    // The selection model is null until the grid has a model, which counts as nothing selected.
    // selectedRows takes in a row only when all its columns are selected.
    const QItemSelectionModel *selection = ui->dbgrdMain->selectionModel();
    return selection ? int(selection->selectedRows().size()) : 0;
}

void TfrmMain::ReloadList(const QString &sql)
{
    TSQLQuery *list = List();
    // The order matters: the query is closed before its transaction ends, and the new transaction
    // is running before the query opens in it. There is no null check, so callers need an open
    // log.
    list->Close();
    dmData->trHAVRIK->Rollback();
    list->SetSQL(sql);
    dmData->trHAVRIK->StartTransaction();
    list->Open();
}

// ---------------------------------------------------------------- columns

void TfrmMain::RefreshAll()
{
    // Comes first because it shows or hides the distance panel, and RefreshCounters skips the
    // distance totals while that panel is hidden.
    SetupGridColumns();
    RefreshCounters();
}

void TfrmMain::SetupGridColumns()
{
    if (!dmData || !ConfigIni)
        return;
    ui->pnlDistance->setVisible(ConfigIni->ReadBool(QStringLiteral("Columns"), QStringLiteral("Distance"), false));
    BindGrid();
    if (dmUtils)
        dmUtils->LoadForm(this);

    // The restored layout, with the columns of the previous one that it
    // lacks at their places: the stored layout holds only the columns shown
    // when it was saved, and a column switched off stays in the layout.
    TLogListColumns layout;
    for (const TGridColumn &column : GridColumnsOf(ui->dbgrdMain))
        layout.push_back({column.FieldName, column.Width, true});
    // Example: the previous layout was A, B, C with B hidden, and the restored one is C, A. B is
    // missing, its nearest earlier neighbour A is found at 1, so B goes in at 2 and the result is
    // C, A, B.
    for (size_t i = 0; i < FColumns.size(); ++i) {
        if (IndexOfColumn(layout, FColumns[i].FieldName) >= 0)
            continue;
        // Stays 0 when no earlier neighbour is in the layout, which puts the column in front.
        qsizetype at = 0;
        // Walks backwards with an unsigned index: the test comes before the decrement, so i = 0
        // gives no pass at all instead of wrapping round.
        for (size_t j = i; j-- > 0;) {
            const qsizetype found = IndexOfColumn(layout, FColumns[j].FieldName);
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        layout.insert(layout.begin() + at, FColumns[i]);
    }
    FColumns = layout;

    // The configuration has the last word on visibility: a restored column came in as visible
    // above and is switched off here if its key says so. A key not yet stored takes its default.
    for (const TLogColumnKey &key : LogColumnKeys())
        SetLogColumnVisible(FColumns, QLatin1String(key.FieldName),
                            ConfigIni->ReadBool(QStringLiteral("Columns"), QLatin1String(key.Key), key.Default));

    TGridColumns shown;
    for (const TLogListColumn &column : FColumns)
        if (column.Visible)
            shown.push_back({column.FieldName, column.Width});
    ApplyGridColumns(ui->dbgrdMain, shown);
}

void TfrmMain::SetColumnVisible(const QString &Name, bool Visible)
{
    // Changes the layout in memory and the grid, not the configuration. For a column with a key of
    // its own, the next SetupGridColumns goes by the stored switch again.
    SetLogColumnVisible(FColumns, Name, Visible);
    TGridColumns shown;
    for (const TLogListColumn &column : FColumns)
        if (column.Visible)
            shown.push_back({column.FieldName, column.Width});
    ApplyGridColumns(ui->dbgrdMain, shown);
}

void TfrmMain::dbgrdMainColumnMoved()
{
    // Reached through TTitleWatcher once a drag has ended, so a long drag costs one save.
    if (dmUtils)
        dmUtils->SaveForm(this);
}

void TfrmMain::dbgrdMainColumnSized()
{
    if (dmUtils)
        dmUtils->SaveForm(this);
}

std::optional<QColor> TfrmMain::dbgrdMainDrawColumnCell(int row) const
{
    TSQLQuery *list = List();
    // No value means that the delegate leaves the palette alone, which is also the answer for a
    // closed list or a statement without qsodate.
    if (!dmData || !dmData->QsoDiffColor || !list || !list->Active())
        return std::nullopt;
    const TField *date = list->FindField(QStringLiteral("qsodate"));
    if (!date)
        return std::nullopt;
    // The value is fetched by row number and not through the cursor, because painting must not
    // move the list's current record.
    const QDate day = date->DateTimeOf(list->RowValue(row, date->Index())).date();
    // The limit itself is not coloured: with a limit of 2020-01-01, a QSO of 2019-12-31 is and one
    // of 2020-01-01 is not. A missing date is invalid and stays plain.
    if (day.isValid() && day < dmData->QsoColorDate.date())
        return ColorOfTColor(dmData->QsoColor);
    return std::nullopt;
}

// ---------------------------------------------------------------- counters and details

void TfrmMain::RefreshCounters()
{
    // Counted before the check for an open log, since acRefreshExecute compares this number to see
    // whether a call was made, not whether it had anything to show.
    ++CounterRefreshes;
    if (!LogOpen())
        return;
    ui->lblQSOCount->setText(QString::number(dmData->GetQSOCount()));
    if (dmDXCC) {
        ui->lblDXCC->setText(QString::number(dmDXCC->DXCCCount()));
        ui->lblDXCCCmf->setText(QString::number(dmDXCC->DXCCCmfCount()));
    }
    // The distance statistics are not queried for a panel nobody sees. isHidden tells whether the
    // panel itself was hidden, whereas isVisible would also be false while the window is not yet
    // on screen.
    if (ui->pnlDistance->isHidden())
        return;
    qint64 total = 0;
    qint32 longest = 0, squares = 0;
    dmData->GetDistanceStatistics(total, longest, squares);
    const bool miles = ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("ShowMiles"), false);
    // Without dmUtils there is no conversion, so kilometres are shown whatever the setting says.
    if (!miles || !dmUtils) {
        ui->lblSumDist->setText(QString::number(total) + QStringLiteral("km"));
        ui->lblLongest->setText(QString::number(longest) + QStringLiteral("km"));
    } else {
        ui->lblSumDist->setText(QString::number(dmUtils->KmToMiles(double(total))) + QStringLiteral("mi"));
        ui->lblLongest->setText(QString::number(dmUtils->KmToMiles(double(longest))) + QStringLiteral("mi"));
    }
}

QString TfrmMain::GetDistanceText(const QString &LocatorA, const QString &LocatorB, bool WithUnit)
{
    if (!dmUtils)
        return QString();
    QString a = LocatorA, b = LocatorB;
    // Four characters name a whole square; LL picks a subsquare near its middle, so JO70 is
    // measured as JO70LL.
    if (a.size() == 4)
        a += QStringLiteral("LL");
    if (b.size() == 4)
        b += QStringLiteral("LL");
    a = dmUtils->CompleteLocator(a);
    QString distance, azimuth;
    dmUtils->LocatorDistanceAzimuth(a, b, distance, azimuth);
    if (distance.isEmpty())
        return QString();
    const bool miles = ConfigIni && ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("ShowMiles"), false);
    if (miles) {
        bool ok = false;
        // The distance comes back as text and must be a whole number to be converted; if it is
        // not, the result is empty rather than a false 0.
        const int km = distance.toInt(&ok);
        if (!ok)
            return QString();
        return QString::number(dmUtils->KmToMiles(km)) + (WithUnit ? QStringLiteral("mi") : QString());
    }
    return distance + (WithUnit ? QStringLiteral("km") : QString());
}

void TfrmMain::RefreshDetailPanel()
{
    TSQLQuery *list = List();
    if (!list || !list->Active())
        return;
    if (list->IsEmpty()) {
        ui->acAttach->setEnabled(false);
        ui->acQSLImage->setEnabled(false);
    } else if (dmUtils) {
        // Fields are taken by position here and in the paging code, so the list's statements must
        // keep their column order: the id at 0, date and time at 1 and 2, the callsign at 4, the
        // locators at 18 and 19.
        const QString call = list->Fields(4)->AsString();
        ui->acAttach->setEnabled(QDir(dmUtils->CallAttachmentDir(call)).exists());
        ui->acQSLImage->setEnabled(!dmUtils->QSLFrontImageFile(dmUtils->CallToFileName(call)).isEmpty());
    }
    if (ui->pnlDistance->isHidden())
        return;
    const QString distance =
        list->IsEmpty() ? QString() : GetDistanceText(list->Fields(19)->AsString(), list->Fields(18)->AsString(), true);
    // Text in status panel 3 means that several records are selected, and the caption then stays
    // hidden even though a distance was found.
    ui->lblDistance->setVisible(!distance.isEmpty() && StatusPanelText(3).isEmpty());
    ui->lblDist->setText(distance);
}

void TfrmMain::ShowSelectedCount()
{
    // One selected row is the normal state and is not announced; from two on, the count takes the
    // place of the single QSO's distance.
    const int count = SelectedCount();
    if (count < 2) {
        SetStatusPanelText(3, QString());
        ui->lblDist->setVisible(true);
        ui->lblDistance->setVisible(true);
    } else {
        ui->lblDist->setVisible(false);
        ui->lblDistance->setVisible(false);
        SetStatusPanelText(3, QString::number(count) + QStringLiteral(" records selected"));
    }
}

void TfrmMain::dbgrdMainCellClick()
{
    // The count goes first because RefreshDetailPanel reads the status text it leaves behind to
    // decide on the distance caption.
    ShowSelectedCount();
    RefreshDetailPanel();
}

void TfrmMain::dbgrdMainEnter()
{
    RefreshDetailPanel();
}

// ---------------------------------------------------------------- paging

void TfrmMain::dbgrdMainKeyUp(int &Key, Qt::KeyboardModifiers Shift)
{
    TSQLQuery *list = List();
    // The counter label is used as the test for an empty log, which saves a query on each key but
    // relies on RefreshCounters having filled it.
    if (!LogOpen() || !list || ui->lblQSOCount->text() == QLatin1String("0"))
        return;
    const bool byDate = dmData->SortOrder == 0;
    // An exact match: Ctrl together with Shift does not count, and End or Home then goes on to the
    // other branches.
    const bool ctrl = Shift == Qt::ControlModifier;
    const bool filtered = dmData->IsFilter;
    if (Key == Qt::Key_End && ctrl && !filtered) {
        ReloadList(byDate ? dmSqlQso->LastPageByQsoDateSql(cPageSize) : dmSqlQso->LastPageByCallsignSql(cPageSize));
        // The page opens at its first record, while End has to land on its last. Home needs no
        // such step.
        list->Last();
    } else if (Key == Qt::Key_Home && ctrl && !filtered) {
        ReloadList(byDate ? dmSqlQso->OpenLogByQsoDate(cPageSize) : dmSqlQso->OpenLogByCallsign(cPageSize));
    } else if ((Key == Qt::Key_Up || Key == Qt::Key_PageUp) && list->Active() && list->Bof() && !filtered &&
               !list->IsEmpty()) {
        // The record's values are read before ReloadList closes the list, because they are needed
        // to build the next statement and to find the record again.
        const int id = list->Fields(0)->AsInteger();
        const QString date = list->Fields(1)->AsDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString time = list->Fields(2)->AsString();
        const QString call = list->Fields(4)->AsString();
        // Already at the very start of the log, so there is no earlier page and nothing is
        // reloaded.
        if (id == dmSqlQso->FirstQsoId(byDate))
            return;
        // Close to the start there may be less than a page left. With a page of 100 and 30 records
        // remaining, the first page is opened whole; with 100 or more, the page is built around
        // the current record.
        const int n = dmSqlQso->CountQsosAfter(byDate, date, time, call, cPageSize);
        if (n < cPageSize)
            ReloadList(byDate ? dmSqlQso->OpenLogByQsoDate(cPageSize) : dmSqlQso->OpenLogByCallsign(cPageSize));
        else
            ReloadList(byDate ? dmSqlQso->PrevPageByQsoDateSql(date, time, cPageSize)
                              : dmSqlQso->PrevPageByCallsignSql(call, cPageSize));
        // The new page opens elsewhere, so the cursor is put back on the QSO the user was on.
        dmData->LocateRecord(list, QStringLiteral("id_havrik_main"), QString::number(id), false, true);
    } else if ((Key == Qt::Key_Down || Key == Qt::Key_PageDown) && list->Active() && list->Eof() && !filtered &&
               !list->IsEmpty()) {
        const int id = list->Fields(0)->AsInteger();
        const QString date = list->Fields(1)->AsDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString time = list->Fields(2)->AsString();
        const QString call = list->Fields(4)->AsString();
        if (id == dmSqlQso->LastQsoId(byDate))
            return;
        // The mirror of the upward case: less than a page left towards the end opens the last page
        // whole.
        const int n = dmSqlQso->CountQsosBefore(byDate, date, time, call, cPageSize);
        if (n < cPageSize)
            ReloadList(byDate ? dmSqlQso->LastPageByQsoDateSql(cPageSize)
                              : dmSqlQso->LastPageByCallsignSql(cPageSize));
        else
            ReloadList(byDate ? dmSqlQso->NextPageByQsoDateSql(date, time, cPageSize)
                              : dmSqlQso->NextPageByCallsignSql(call, cPageSize));
        dmData->LocateRecord(list, QStringLiteral("id_havrik_main"), QString::number(id), false, true);
    }
    // Reached after ordinary keys too, since a plain arrow key may have moved to another QSO.
    RefreshDetailPanel();
}

// ---------------------------------------------------------------- list commands

void TfrmMain::acImportADIFExecute()
{
    const QString path = ChooseExistingImportFile(QStringLiteral("AdifImport"), QStringLiteral("ADIF (*.adi *.ADI *.adif *.ADIF)"));
    if (path.isEmpty())
        return;
    {
        // The block ends the dialog's life before the list is refreshed below.
        TfrmAdifImport dlg(this);
        dlg.setWindowTitle(QStringLiteral("Importing ADIF file ..."));
        for (const char *name : {"lblCount", "lblErrors", "lblFilteredOutCount"})
            dlg.findChild<QLabel *>(QLatin1String(name))->setText(QStringLiteral("0"));
        dlg.findChild<QLabel *>(QStringLiteral("lblFileName"))->setText(path);
        Modal(dlg);
    }
    acRefreshExecute();
}

void TfrmMain::acExADIFExecute() { ExportList(false); }

void TfrmMain::acRefreshExecute()
{
    // Guards against a second refresh starting inside the first, for instance from an event
    // handled while the list reloads.
    if (RefreshBusy)
        return;
    RefreshBusy = true;
    try {
        TSQLQuery *list = List();
        // The id is taken before Close, as the window is reopened around it; 0 stands for no
        // current record.
        const int id = list->Active() && !list->IsEmpty() ? list->Fields(0)->AsInteger() : 0;
        list->Close();
        // The working window's reload refreshes the counters itself; once
        // per refresh is enough, they count the whole log.
        const quint64 before = CounterRefreshes;
        dmData->RunWorkingWindow(id);
        if (CounterRefreshes == before)
            RefreshCounters();
    } catch (...) {
        // Without this a single failed refresh would block all later ones.
        RefreshBusy = false;
        throw;
    }
    RefreshBusy = false;
}

void TfrmMain::acCancelFilterExecute()
{
    SetStatusPanelText(2, QString());
    // The filter flags are changed after this call, so if the statement fails to open they still
    // describe the filter.
    ReloadList(dmSqlQso->OpenLogByQsoDate(cPageSize));
    // The list is in date order again, and so is its paging.
    dmData->SortOrder = 0;
    dmData->IsFilter = false;
    dmData->IsSearch = false;
    dmData->ClearFilterParts();
    ui->lblDist->clear();
    ui->lblDistance->setVisible(false);
    RefreshCounters();
}

void TfrmMain::acCloseExecute()
{
    close();
}

void TfrmMain::acSortExecute()
{
    TfrmSort dialog(this);
    dialog.exec();
}

void TfrmMain::acSearchExecute()
{
    TfrmSearch dialog(this);
    dialog.exec();
}

void TfrmMain::acShowToolBarExecute()
{
    // Shows what is hidden and hides what is shown; the check mark is then read back from the tool
    // bar so the two agree.
    ui->toolMain->setVisible(ui->toolMain->isHidden());
    ui->acShowToolBar->setChecked(!ui->toolMain->isHidden());
}

void TfrmMain::acButtonsExecute()
{
    ui->pnlButtons->setVisible(ui->pnlButtons->isHidden());
    ui->acButtons->setChecked(!ui->pnlButtons->isHidden());
}

void TfrmMain::acPnlDetailsExecute()
{
    ui->pnlDetails->setVisible(ui->pnlDetails->isHidden());
    ui->acPnlDetails->setChecked(!ui->pnlDetails->isHidden());
}

void TfrmMain::acAutoSizeColumnsExecute(QObject *Sender)
{
    if (!ConfigIni)
        return;
    // A null Sender applies the stored setting without changing it, while a real one flips it
    // first. In both cases the value is written back and the check mark set to match.
    bool autoSize = ConfigIni->ReadBool(QStringLiteral("Main"), QStringLiteral("AutoSizeColumns"), false);
    if (Sender)
        autoSize = !autoSize;
    ConfigIni->WriteBool(QStringLiteral("Main"), QStringLiteral("AutoSizeColumns"), autoSize);
    ui->acAutoSizeColumns->setChecked(autoSize);
    // Under ResizeToContents the user cannot drag the widths, so switching back to Interactive is
    // what makes manual sizing possible again.
    ui->dbgrdMain->horizontalHeader()->setSectionResizeMode(autoSize ? QHeaderView::ResizeToContents
                                                                     : QHeaderView::Interactive);
}
