// The QSO-before grid of the QSO window: its columns, colours and popup.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/GridColumns.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/LogListColumns.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdio>

namespace {

// Used when the settings hold no QSLMgrSearchUrl. It contains no question mark, so
// mnuQSLMgrSearchClick starts the query string itself.
const QString cDefaultQslMgrSearch = QStringLiteral("https://www.qslinfo.de/qms/");

// The name comes back in capitals because the callers compare it with capital literals. A null
// model, a model of another class or a column without a field gives an empty string, which matches
// none of those names, so such a column keeps its normal look.
QString FieldOf(const QAbstractItemModel *model, int column)
{
    auto *data = qobject_cast<const TDataSetModel *>(model);
    const TField *field = data ? data->ColumnField(column) : nullptr;
    return field ? field->FieldName().toUpper() : QString();
}

// The delegate and the header both ask here, so a centred cell always sits under a centred title.
// FREQ is left out on purpose: its cells are right-aligned and only its title is centred. The name
// must already be in capitals, as FieldOf returns it.
bool IsCentredBeforeColumn(const QString &field)
{
    static const QStringList centred = {QStringLiteral("STATE"),         QStringLiteral("LOTW_QSLS"),
                                        QStringLiteral("LOTW_QSLR"),     QStringLiteral("EQSL_QSL_SENT"),
                                        QStringLiteral("EQSL_QSL_RCVD"), QStringLiteral("QSLR")};
    return centred.contains(field);
}

// Only adjusts the style option of a cell and leaves the painting to the base class. The colour is
// asked for by row, not by column, so all cells of a contact get the same text colour.
class TQSOBeforeDelegate : public QStyledItemDelegate
{
public:
    // The window is both the owner of the delegate and the object that decides the row colours.
    explicit TQSOBeforeDelegate(TfrmNewQSO *window) : QStyledItemDelegate(window), Window(window) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call must come first: it fills in the text, alignment and palette that the
        // lines below override.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString field = FieldOf(index.model(), index.column());
        if (field == QLatin1String("FREQ")) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            // The text is built from the edit value, replacing the display text the base class put
            // in.
            option->text = FreqCellText(index.data(Qt::EditRole));
        } else if (IsCentredBeforeColumn(field))
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        if (const std::optional<QColor> colour = Window->dbgrdQSOBeforeDrawColumnCell(index.row())) {
            option->palette.setColor(QPalette::Text, *colour);
            // A selected cell draws its text with HighlightedText, so without this line the row
            // colour would vanish on selection.
            option->palette.setColor(QPalette::HighlightedText, *colour);
        }
    }

private:
    TfrmNewQSO *Window;
};

class TQSOBeforeHeader : public QHeaderView
{
public:
    explicit TQSOBeforeHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const QString field = FieldOf(model(), logicalIndex);
        if (field == QLatin1String("FREQ") || IsCentredBeforeColumn(field))
            option->textAlignment = Qt::AlignCenter;
    }
};

// The lowest byte is red, the next green, the third blue; the top byte is ignored. For example 255
// (0x0000FF) gives pure red and 0xFF0000 gives pure blue.
QColor ColorOfValue(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

// Installs the header, delegate and menu that the other grid methods rely on. No model is set
// here; SetupQSOBeforeGrid does that and then reads its column order and widths from this header.
void TfrmNewQSO::ConnectQSOBeforeGrid()
{
    QTableView *grid = ui->dbgrdQSOBefore;
    auto *header = new TQSOBeforeHeader(grid);
    // A header created by hand starts with sections that can't be moved or clicked, so both are
    // switched on here.
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    grid->setHorizontalHeader(header);
    grid->setItemDelegate(new TQSOBeforeDelegate(this));
    // The signal fires for widths set by code as well as by the mouse. The busy flag keeps the
    // changes made within SetupQSOBeforeGrid from being saved while the layout is half built.
    connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (!QSOBeforeLayoutBusy)
            RunGuarded(this, [this] { dbgrdQSOBeforeColumnSized(); });
    });

    popEditQSO = new QMenu(this);
    popEditQSO->setObjectName(QStringLiteral("popEditQSO"));
    // The object name matters beyond labelling: popEditQSOPopup finds the eQSL item by it. Each
    // handler is a member function run through RunGuarded.
    auto item = [this](const char *name, const QString &caption, void (TfrmNewQSO::*handler)()) {
        QAction *action = popEditQSO->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
        return action;
    };
    item("mnuViewQso", QStringLiteral("View QSO"), &TfrmNewQSO::acViewQSOExecute);
    item("mnuEditQso", QStringLiteral("Edit QSO"), &TfrmNewQSO::acEditQSOExecute);
    item("mnuZorvan", QStringLiteral("Zorvan search"), &TfrmNewQSO::mnuZorvanClick);
    item("mnuQrz", QStringLiteral("QRZ.com search"), &TfrmNewQSO::mnuQrzClick);
    item("mnuQSLMgrSearch", QStringLiteral("QSLinfo.de manager search"), &TfrmNewQSO::mnuQSLMgrSearchClick);
    item("mnueQSLView", QStringLiteral("View eQSL"), &TfrmNewQSO::mnueQSLViewClick);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        RunGuarded(this, [&] {
            // The clicked row becomes the current one before the menu opens, because the handlers
            // read their values from the current row. A click below the last row leaves the
            // current row as it was.
            const QModelIndex index = grid->indexAt(at);
            if (index.isValid())
                grid->setCurrentIndex(index);
            // Has to run before the menu is shown, since it decides which items are enabled and
            // visible.
            popEditQSOPopup();
            popEditQSO->popup(grid->viewport()->mapToGlobal(at));
        });
    });
}

// Rebuilds the layout in steps: LoadForm runs, the header is read back in its visual order, the
// visibility settings are merged in, and the visible columns go to ApplyGridColumns. The busy flag
// is up from before LoadForm until the end.
void TfrmNewQSO::SetupQSOBeforeGrid()
{
    QTableView *grid = ui->dbgrdQSOBefore;
    if (grid->model() != dmData->dsrQSOBefore)
        grid->setModel(dmData->dsrQSOBefore);
    QSOBeforeLayoutBusy = true;
    if (dmUtils)
        dmUtils->LoadForm(this);
    TdmUtils::TColumnVisibleArray visibility = dmUtils->LoadColumnVisibility();
    const QString fonts = QStringLiteral("Fonts");
    const QString fontName = ConfigIni->ReadString(fonts, TdmUtils::PlatformKey(QStringLiteral("QGrids")),
                                                   QStringLiteral("Segoe UI 10"));
    const int fontSize = ConfigIni->ReadInteger(fonts, TdmUtils::PlatformKey(QStringLiteral("qSize")), 10);
    const bool useDefault = ConfigIni->ReadBool(fonts, TdmUtils::PlatformKey(QStringLiteral("UseDefault")), true);

    // Hidden by default only. A matching entry in the visibility settings is applied afterwards
    // and wins, so BAND is shown if its entry says so.
    static const QStringList hidden = {QStringLiteral("BAND"),     QStringLiteral("QSO_DXCC"),
                                       QStringLiteral("PROFILE"),  QStringLiteral("ID_HAVRIK_MAIN"),
                                       QStringLiteral("IDCALL"),   QStringLiteral("CLUB_NR1"),
                                       QStringLiteral("CLUB_NR2"), QStringLiteral("CLUB_NR3"),
                                       QStringLiteral("CLUB_NR4"), QStringLiteral("CLUB_NR5")};
    // The columns in their shown order, the hidden ones after them.
    struct TColumn
    {
        QString FieldName;
        int Width;
        bool Visible;
    };
    std::vector<TColumn> columns;
    QHeaderView *header = grid->horizontalHeader();
    const int count = dmData->dsrQSOBefore->columnCount();
    // Walks the visual positions rather than the model's columns, so an order made by dragging
    // titles is kept.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const TField *field = dmData->dsrQSOBefore->ColumnField(logical);
        if (!field)
            continue;
        // For a hidden section the header reports a width of 0, which is dealt with when the
        // settings make it visible again.
        columns.push_back({field->FieldName(), header->sectionSize(logical), !grid->isColumnHidden(logical)});
    }
    for (TColumn &column : columns) {
        const QString name = column.FieldName.toUpper();
        if (hidden.contains(name))
            column.Visible = false;
        for (TdmUtils::TVisibleColumn &entry : visibility) {
            if (entry.FieldName.toUpper() != name)
                continue;
            // The setting overrides both the default list and the present state; a column without
            // an entry keeps what it had. Exists marks the entry as used, so the loop further down
            // doesn't add the column twice.
            column.Visible = entry.Visible;
            entry.Exists = true;
            // A column that was hidden arrives here with width 0 and would stay invisible although
            // switched on, so it gets 60.
            if (column.Visible && column.Width <= 0)
                column.Width = 60;
        }
    }
    // Fields that are switched on but have no column in the header yet are appended at the right
    // with width 60.
    for (const TdmUtils::TVisibleColumn &entry : visibility)
        if (entry.Visible && !entry.Exists)
            columns.push_back({entry.FieldName.toLower(), 60, true});

    TGridColumns shown;
    for (const TColumn &column : columns)
        if (column.Visible)
            shown.push_back({column.FieldName, column.Width});
    ApplyGridColumns(grid, shown);

    QFont titles = header->font();
    // A default-constructed QFont is the application's font, so any family or size set on the
    // titles earlier is dropped.
    if (useDefault)
        titles = QFont();
    else {
        titles.setFamily(fontName);
        titles.setPointSize(fontSize);
    }
    header->setFont(titles);

    if (dmData->DebugLevel >= 1)
        for (size_t i = 0; i < columns.size(); ++i) {
            const bool bound = dmData->dsrQSOBefore->FieldColumn(columns[i].FieldName) >= 0;
            // The second argument fills both %2 places, so the title repeats the field name.
            // Field=nil marks a column for which the model has no field.
            const QString line = QStringLiteral("ShowFields column %1: FieldName='%2' Title='%2' Field=%3 Visible=%4\n")
                                     .arg(i)
                                     .arg(columns[i].FieldName)
                                     .arg(bound ? QStringLiteral("set") : QStringLiteral("nil"))
                                     .arg(columns[i].Visible ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            std::fputs(line.toUtf8().constData(), stdout);
        }
    QSOBeforeLayoutBusy = false;
}

// Runs for every width change reported during a drag, not just once at its end.
void TfrmNewQSO::dbgrdQSOBeforeColumnSized()
{
    if (dmUtils)
        dmUtils->SaveForm(this);
}

// Two rules are tried and the later one wins: a row with qsl_r equal to Q turns red, but if it is
// also older than the limit date it gets QsoColor instead. No value means the normal palette
// stays, as it does when the query is closed.
std::optional<QColor> TfrmNewQSO::dbgrdQSOBeforeDrawColumnCell(int row) const
{
    TSQLQuery *before = dmData ? dmData->qQSOBefore : nullptr;
    if (!before || !before->Active())
        return std::nullopt;
    std::optional<QColor> colour;
    if (const TField *qsl = before->FindField(QStringLiteral("qsl_r"));
        qsl && before->RowValue(row, qsl->Index()).toString() == QLatin1String("Q"))
        colour = QColor(255, 0, 0);
    if (dmData->QsoDiffColor)
        if (const TField *date = before->FindField(QStringLiteral("qsodate"))) {
            const QDate day = date->DateTimeOf(before->RowValue(row, date->Index())).date();
            // The comparison is strict and by day: with a limit of 10 May, a contact of 9 May is
            // coloured and one of 10 May is not. An empty or unreadable date never counts as old.
            if (day.isValid() && day < dmData->QsoColorDate.date())
                colour = ColorOfValue(dmData->QsoColor);
        }
    return colour;
}

// Without rows all items are disabled, so no handler can be started from the menu on an empty
// grid. The eQSL item is also hidden unless eqsl_qsl_rcvd of the current row contains a capital E.
void TfrmNewQSO::popEditQSOPopup()
{
    TSQLQuery *before = dmData->qQSOBefore;
    const bool rows = before && before->Active() && !before->IsEmpty();
    for (QAction *action : popEditQSO->actions())
        action->setEnabled(rows);
    QAction *eqsl = popEditQSO->findChild<QAction *>(QStringLiteral("mnueQSLView"));
    const QString received = rows ? QSOBeforeRowText(QStringLiteral("eqsl_qsl_rcvd")) : QString();
    eqsl->setVisible(received.contains(QLatin1Char('E')));
    if (rows && dmData->DebugLevel >= 1)
        std::fputs((QSOBeforeRowText(QStringLiteral("callsign")) + QLatin1Char(' ') + received + QLatin1Char('\n'))
                       .toUtf8()
                       .constData(),
                   stdout);
}

// Gives the value from the current row, or from row 0 when none is current. A closed or empty
// query and an unknown field all return an empty string, so callers can't tell these from a blank
// value.
QString TfrmNewQSO::QSOBeforeRowText(const QString &field) const
{
    TSQLQuery *before = dmData->qQSOBefore;
    if (!before || !before->Active() || before->IsEmpty())
        return QString();
    const TField *f = before->FindField(field);
    if (!f)
        return QString();
    const QModelIndex current = ui->dbgrdQSOBefore->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    return before->RowValue(row, f->Index()).toString();
}

void TfrmNewQSO::mnuZorvanClick()
{
    dmUtils->OpenZorvanPage(QSOBeforeRowText(QStringLiteral("callsign")));
}

void TfrmNewQSO::mnuQrzClick()
{
    dmUtils->OpenQRZPage(QSOBeforeRowText(QStringLiteral("callsign")));
}

// The separator depends on the configured page: one ending in ?lang=en continues with &call=,
// while the built-in page gets ?call=.
void TfrmNewQSO::mnuQSLMgrSearchClick()
{
    QString page = ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("QSLMgrSearchUrl"),
                                         cDefaultQslMgrSearch);
    // The call can come from a spot or an import: it is a query value, not part of the address.
    page += page.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    dmUtils->OpenInBrowser(page + QStringLiteral("call=")
                           + TdmUtils::UrlEncode(QSOBeforeRowText(QStringLiteral("callsign"))));
}

// The listed modes are passed on as MFSK, whatever their case: ft4 becomes MFSK, while ssb goes
// through unchanged. All values come from the same current row.
void TfrmNewQSO::mnueQSLViewClick()
{
    QString mode = QSOBeforeRowText(QStringLiteral("mode"));
    static const QStringList mfsk = {QStringLiteral("JS8"), QStringLiteral("FT4"), QStringLiteral("FT2"),
                                     QStringLiteral("JTTY"), QStringLiteral("FST4")};
    if (mfsk.contains(mode.toUpper()))
        mode = QStringLiteral("MFSK");
    // ViewEQSL is a callback that may be unset; calling it empty would throw, so the user gets a
    // message instead.
    if (!ViewEQSL) {
        ShowNotAvailable(QStringLiteral("View eQSL"), this);
        return;
    }
    ViewEQSL(QSOBeforeRowText(QStringLiteral("qsodate")), QSOBeforeRowText(QStringLiteral("time_on")),
             QSOBeforeRowText(QStringLiteral("callsign")), QSOBeforeRowText(QStringLiteral("band")), mode);
}
