// The rig window's frequency memories: one open query stepped through with
// wrap-around, and the editing grid loaded from and saved to freqmem.
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QTableWidget>
#include <cmath>

namespace {

// Off by default and without a configuration; the memories are then not narrowed to the rig's
// mode.
bool MemoriesFollowMode()
{
    return ConfigIni && ConfigIni->ReadBool(QStringLiteral("TRX"), TdmUtils::PlatformKey(QStringLiteral("MemModeRelated")),
                                            false);
}

QString RigRawMode()
{
    return TdmData::FreqMemRigHooks.GetRawMode ? TdmData::FreqMemRigHooks.GetRawMode() : QString();
}

QString CellText(const QTableWidget *grid, int row, int column)
{
    // Qt returns null for a cell that was never filled, which counts as empty text.
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The cell as the user typed it: "." decimals, blanks around allowed.
double ParseFreqCell(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw EHavrikError(QLatin1Char('"') + text + QStringLiteral("\" is an invalid float"));
    return v;
}

int ParseBandwidthCell(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EHavrikError(QLatin1Char('"') + text + QStringLiteral("\" is an invalid integer"));
    return v;
}

} // namespace

// Reads the memories afresh and leaves the query open for stepping. The ids are cached so the step
// methods can recognise both ends and ShowCurrentFreqMemory can work out a position.
void TdmData::OpenFreqMemories(const QString &mode)
{
    qFreqMem->Close();
    if (trFreqMem->Active())
        trFreqMem->Rollback();
    // Cleared before anything can return or throw, so a failed or skipped open leaves a count of 0
    // and no ids of the previous set.
    FreqMemCount = 0;
    FreqMemIds.clear();
    FreqMemFirstId = 0;
    FreqMemLastId = 0;
    if (!dmSqlUserData) // no statement module in this run (tools, some tests)
        return;

    const QString rawMode = MemoriesFollowMode() ? mode : QString();
    qFreqMem->SetSQL(dmSqlUserData->SqlFreqMemByMode(rawMode));
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("FreqmemSql:") + qFreqMem->SQL());
    trFreqMem->StartTransaction();
    qFreqMem->Open();
    // Going to the end fetches all rows; before that RecordCount may cover just those read so far.
    qFreqMem->Last();
    FreqMemCount = static_cast<qint32>(qFreqMem->RecordCount());
    FreqMemIds.resize(FreqMemCount + 1);
    // The query stays open on an empty result, so the step methods see it as active and do not run
    // it again at each key press.
    if (FreqMemCount == 0)
        return;

    qFreqMem->First();
    FreqMemFirstId = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
    for (int i = 0; !qFreqMem->Eof() && i < FreqMemCount; ++i, qFreqMem->Next()) {
        FreqMemIds[i] = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("FreqmemNR:%1=%2").arg(i).arg(FreqMemIds[i]));
    }
    // The cursor is left on the last row, and callers move it from there. With ids 3, 5, 9 the
    // first PreviousFreqMemory after a reopen finds 9, the last id, and wraps to 3.
    qFreqMem->Last();
    FreqMemLastId = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("FreqmemFirst:%1  FreqmemLast:%2").arg(FreqMemFirstId).arg(FreqMemLastId));
}

// Steps towards the start of the result, wrapping from the first row to the last: with ids 3, 5, 9
// it goes from 5 to 3 and from 3 to 9. If the query is closed it is opened and the last row shown,
// without a step.
void TdmData::NextFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info)
{
    if (qFreqMem->Active()) {
        if (FreqMemCount > 0) {
            const qint32 id = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("-----------UP---%1 %2").arg(id).arg(FreqMemFirstId));
            if (id == FreqMemFirstId)
                qFreqMem->Last();
            else
                qFreqMem->Prior();
        }
    } else {
        OpenFreqMemories(RigRawMode());
        // OpenFreqMemories can return with the query still closed, when there is no statement
        // module.
        if (qFreqMem->Active())
            qFreqMem->Last();
    }
    ShowCurrentFreqMemory(freq, mode, bandwidth, info);
}

// The mirror of NextFreqMemory: towards the end of the result, wrapping from last to first, and
// beginning at the first row when it has to open the query.
void TdmData::PreviousFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info)
{
    if (qFreqMem->Active()) {
        if (FreqMemCount > 0) {
            const qint32 id = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("-----------DN---%1 %2").arg(id).arg(FreqMemLastId));
            if (id == FreqMemLastId)
                qFreqMem->First();
            else
                qFreqMem->Next();
        }
    } else {
        OpenFreqMemories(RigRawMode());
        if (qFreqMem->Active())
            qFreqMem->First();
    }
    ShowCurrentFreqMemory(freq, mode, bandwidth, info);
}

void TdmData::ShowCurrentFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info)
{
    if (qFreqMem->Active() && FreqMemCount > 0) {
        freq = qFreqMem->FieldByName(QStringLiteral("freq"))->AsFloat();
        mode = qFreqMem->FieldByName(QStringLiteral("mode"))->AsString();
        bandwidth = qFreqMem->FieldByName(QStringLiteral("bandwidth"))->AsInteger();
        info = qFreqMem->FieldByName(QStringLiteral("info"))->AsString();
        QString text = info;
        if (text.isEmpty()) {
            const qint32 id = qFreqMem->FieldByName(QStringLiteral("id"))->AsInteger();
            int i = 0;
            // Finds the row's place for a memory without an info text. With ids 3, 5, 9 and the
            // cursor on 5, i stops at 1 and the text is "2 of 3".
            while (i < FreqMemCount && FreqMemIds[i] != id)
                ++i;
            text = QString::number(i + 1) + QStringLiteral(" of ") + QString::number(FreqMemCount);
        }
        if (FreqMemRigHooks.ShowMemNr)
            FreqMemRigHooks.ShowMemNr(text, false);
    } else {
        freq = 0;
        mode = QStringLiteral("CW");
        bandwidth = 0;
        if (FreqMemRigHooks.ShowMemNr)
            FreqMemRigHooks.ShowMemNr(QStringLiteral("None"), true);
    }
    if (FreqMemRigHooks.SetMemDisplayCounter)
        FreqMemRigHooks.SetMemDisplayCounter(1);
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Freq:") + QString::number(freq, 'f', 3) + QStringLiteral(" mode:") + mode +
                         QStringLiteral(" bandwidth:") + QString::number(bandwidth));
}

// Fills the grid in the column order SaveFreqMemories reads back: frequency, mode, bandwidth,
// info. It uses its own query and transaction, so the rig window's cursor does not move.
void TdmData::LoadFreqMemories(QTableWidget *grid)
{
    grid->clearContents();
    grid->setRowCount(0);
    if (grid->columnCount() < 4)
        grid->setColumnCount(4);
    if (!dmSqlUserData)
        throw EHavrikError(QStringLiteral("The frequency memories can not be read now"));

    qFreqMemGrid->Close();
    if (trFreqMemGrid->Active())
        trFreqMemGrid->Rollback();
    try {
        trFreqMemGrid->StartTransaction();
        qFreqMemGrid->SetSQL(dmSqlUserData->SqlFreqMemByFreq());
        qFreqMemGrid->Open();
        for (; !qFreqMemGrid->Eof(); qFreqMemGrid->Next()) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            // Three decimals are shown, and a save reads the cell text, so finer digits are lost
            // then: 14.07412 is stored as 14.074.
            grid->setItem(row, 0, new QTableWidgetItem(QString::number(qFreqMemGrid->Fields(0)->AsFloat(), 'f', 3)));
            grid->setItem(row, 1, new QTableWidgetItem(qFreqMemGrid->Fields(1)->AsString()));
            grid->setItem(row, 2, new QTableWidgetItem(QString::number(qFreqMemGrid->Fields(2)->AsInteger())));
            grid->setItem(row, 3, new QTableWidgetItem(qFreqMemGrid->Fields(3)->AsString()));
        }
    } catch (...) {
        qFreqMemGrid->Close();
        trFreqMemGrid->Rollback();
        throw;
    }
    qFreqMemGrid->Close();
    trFreqMemGrid->Rollback();
}

// Replaces the whole table with the grid's rows. Delete and inserts share one transaction, so a
// cell that does not parse, even in the last row, leaves the stored memories as they were.
void TdmData::SaveFreqMemories(QTableWidget *grid)
{
    if (!dmSqlUserData)
        throw EHavrikError(QStringLiteral("The frequency memories can not be saved now"));
    qFreqMemGrid->Close();
    if (trFreqMemGrid->Active())
        trFreqMemGrid->Rollback();
    try {
        trFreqMemGrid->StartTransaction();
        qFreqMemGrid->SetSQL(dmSqlUserData->DeleteAllFreqMem());
        qFreqMemGrid->ExecSQL();
        qFreqMemGrid->SetSQL(dmSqlUserData->InsertFreqMem());
        // Prepared once; each row just sets the four parameters and executes again.
        qFreqMemGrid->Prepare();
        for (int row = 0; row < grid->rowCount(); ++row) {
            qFreqMemGrid->ParamByName(QStringLiteral("freq"))->SetAsFloat(ParseFreqCell(CellText(grid, row, 0)));
            qFreqMemGrid->ParamByName(QStringLiteral("mode"))->SetAsString(CellText(grid, row, 1));
            qFreqMemGrid->ParamByName(QStringLiteral("bandwidth"))->SetAsInteger(ParseBandwidthCell(CellText(grid, row, 2)));
            qFreqMemGrid->ParamByName(QStringLiteral("info"))->SetAsString(CellText(grid, row, 3));
            qFreqMemGrid->ExecSQL();
        }
        trFreqMemGrid->Commit();
    } catch (...) {
        qFreqMemGrid->Close();
        trFreqMemGrid->Rollback();
        try {
            // Reloads the stepping query after a failed save too, so the rig window keeps working
            // on the rows still stored.
            OpenFreqMemories(RigRawMode());
        } catch (...) {
            // the save's own error is the one to report
        }
        throw;
    }
    qFreqMemGrid->Close();
    // The open stepping query and its cached ids describe the deleted rows, so they are read again
    // once the new ones are committed.
    OpenFreqMemories(RigRawMode());
}
