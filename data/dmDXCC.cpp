/*
 * Answers DXCC questions by passing callsigns, prefixes and entity numbers to DxccService and by
 * asking dmSqlStat for counts and status from the log. LoadDXCCRefArray reads the entity rows and
 * hands them to the service; ReloadDXCCTables does the same after reloading the country files.
 * ImportReferenceTables replaces the sources of both, first the table and then the files, but does
 * not refresh the service itself. It shares qDXCCRef and trDXCCRef with LoadDXCCRefArray, so each
 * of them closes the query and rolls back before it starts.
 */
#include "data/dmDXCC.h"

#include "core/ConsoleLog.h"
#include "core/DxccFileCheck.h"
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlStat.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

TdmDXCC *dmDXCC = nullptr;

TdmDXCC::TdmDXCC(QObject *owner) : QObject(owner)
{
    trDXCCRef = new TSQLTransaction(this);
    trValid = new TSQLTransaction(this);
    trDeleted = new TSQLTransaction(this);
    qDXCCRef = new TSQLQuery(this);
    qValid = new TSQLQuery(this);
    qDeleted = new TSQLQuery(this);
    // Each query has a transaction of its own, so ending one leaves the other two reads alone.
    qDXCCRef->SetTransaction(trDXCCRef);
    qValid->SetTransaction(trValid);
    qDeleted->SetTransaction(trDeleted);
    dsrValid = new TDataSetModel(this);
    dsrValid->SetDataSet(qValid);
    dsrDeleted = new TDataSetModel(this);
    dsrDeleted->SetDataSet(qDeleted);
    // Set before DataModuleCreate, so that code reached from there already finds this module.
    dmDXCC = this;
    DataModuleCreate();
}

TdmDXCC::~TdmDXCC()
{
    DataModuleDestroy();
    // Another module may have taken the pointer since; only the one it names clears it.
    if (dmDXCC == this)
        dmDXCC = nullptr;
}

void TdmDXCC::DataModuleCreate()
{
    if (dmData) {
        for (TSQLTransaction *t : {trDXCCRef, trValid, trDeleted})
            t->SetDatabase(dmData->MainCon);
        for (TSQLQuery *q : {qDXCCRef, qValid, qDeleted})
            q->SetDatabase(dmData->MainCon);
    }
    qDXCCRef->SetParseSQL(false);
    if (dmSqlRef)
        qDXCCRef->SetSQL(dmSqlRef->DxccRefByAdifSql());
    if (!dmData || !DxccService)
        return;
    const QString dxccData = dmData->HomeDir + QStringLiteral("dxcc_data/");
    // Only a missing us_states.tab is filled in, before the load below reads the folder; one
    // already there, such as an imported one, is kept.
    if (!QFile::exists(dxccData + QStringLiteral("us_states.tab"))) {
        QFile::copy(dmData->HomeDir + QStringLiteral("ctyfiles/us_states.tab"), dxccData + QStringLiteral("us_states.tab"));
    }
    DxccService->DebugLevel = dmData->DebugLevel;
    const QStringList loaded = DxccService->LoadCountryFiles(dxccData);
    // Problems the data module collected earlier are joined to those of this load, so both appear
    // together.
    ReportCountryFileProblems(dmData->CountryFileProblems + loaded);
}

void TdmDXCC::ReportCountryFileProblems(const QStringList &problems)
{
    if (problems.isEmpty())
        return;
    QString text = QStringLiteral("Some country files could not be used:\n\n") + problems.join(QLatin1Char('\n'));
    // Added only when the service has no country data at all; when just some files failed, lookups
    // still have data to work with.
    if (!DxccService->HasCountryData())
        text += QStringLiteral("\n\nCallsigns resolve as unknown countries until the files are back.");
    for (const QString &line : problems)
        ConsoleWriteLine(line);
    MessageDlg(QStringLiteral("Country files"), text, mtWarning, mbOK);
}

void TdmDXCC::DataModuleDestroy()
{
    const int level = dmData ? dmData->DebugLevel : 0;
    if (level >= 2) {
        ConsoleWriteLine(QStringLiteral("End dmDXCC"));
        ConsoleWriteLine(QStringLiteral("Complete end dmDXCC"));
    }
    if (level >= 1)
        ConsoleWriteLine(QStringLiteral("Closing dDXCC"));
}

// The same lookup with an empty state. The number returned is the entity number that PfxFromAdif
// and CountryFromAdif take.
quint16 TdmDXCC::IdCountry(const QString &call, const QDate &date, QString &prefix, QString &cont, QString &country,
                           QString &waz, QString &offset, QString &itu, QString &lat, QString &longit)
{
    return DxccService->IdCountry(call, QString(), date, prefix, cont, country, waz, offset, itu, lat, longit);
}

quint16 TdmDXCC::IdCountry(const QString &call, const QString &state, const QDate &date, QString &prefix,
                           QString &cont, QString &country, QString &waz, QString &offset, QString &itu, QString &lat,
                           QString &longit)
{
    return DxccService->IdCountry(call, state, date, prefix, cont, country, waz, offset, itu, lat, longit);
}

quint16 TdmDXCC::IdCountryShort(const QString &call, const QDate &date, QString &prefix, QString &country)
{
    QString cont, waz, offset, itu, lat, longit;
    return IdCountry(call, date, prefix, cont, country, waz, offset, itu, lat, longit);
}

// Gives the prefix the service holds for the entity number; the one IdCountryShort fills in is
// dropped.
QString TdmDXCC::PfxFromCall(const QString &call, const QDate &date)
{
    QString prefix, country;
    return PfxFromAdif(IdCountryShort(call, date, prefix, country));
}

QString TdmDXCC::CountryFromCall(const QString &call, const QDate &date)
{
    QString prefix, country;
    return DxccService->CountryFromAdif(IdCountryShort(call, date, prefix, country));
}

QString TdmDXCC::PfxFromAdif(int adif) { return DxccService->PfxFromAdif(adif); }
int TdmDXCC::AdifFromPfx(const QString &prefix) { return DxccService->AdifFromPfx(prefix); }
bool TdmDXCC::IsIgnoredSuffix(const QString &suffix) { return DxccService->IsIgnoredSuffix(suffix); }
bool TdmDXCC::IsAmbiguousCall(const QString &call) { return DxccService->IsAmbiguous(call); }
bool TdmDXCC::IsKnownPrefix(const QString &text, const QDate &date) { return DxccService->IsKnownPrefix(text, date); }
QString TdmDXCC::NotDeletedCondition() { return DxccService->DeletedFilterSql(); }

namespace {
// Without ConfigIni, or without the key, a setting reads false. For the confirmed count that means
// deleted entities are left out and only qsl_r = 'Q' counts.
bool Setting(const char *section, const char *key)
{
    return ConfigIni && ConfigIni->ReadBool(QLatin1String(section), QLatin1String(key), false);
}
} // namespace

int TdmDXCC::DXCCCount()
{
    // An empty condition filters nothing, so with ShowDeleted on the deleted entities are counted
    // too.
    return dmSqlStat->CountWorkedEntities(Setting("Program", "ShowDeleted") ? QString() : NotDeletedCondition());
}

QString TdmDXCC::DXCCCmfCondition() const
{
    QString cond;
    // ImportReferenceTables ends the prefix of a deleted entity with a star, and this pattern
    // drops the references that end so.
    if (!Setting("Program", "ShowDeleted"))
        cond = QStringLiteral("(dxcc_ref NOT LIKE '%*') AND ");
    // The outer brackets around the OR group are needed: AND binds tighter, so without them the
    // test for deleted entities would apply to the qsl_r part alone.
    if (Setting("LoTW", "IncLoTWDXCC"))
        cond += QStringLiteral("((qsl_r = 'Q') OR (lotw_qslr = 'L') OR (eqsl_qsl_rcvd='E'))");
    else
        cond += QStringLiteral("(qsl_r = 'Q')");
    return cond;
}

// The settings go over as two flags, so a change to the rules in DXCCCmfCondition has to be made
// in CountConfirmedRefs as well, or the number and the condition drift apart.
int TdmDXCC::DXCCCmfCount()
{
    // Counts what CountDxccRefsWhere(DXCCCmfCondition()) counts.
    return dmSqlStat->CountConfirmedRefs(Setting("Program", "ShowDeleted"), Setting("LoTW", "IncLoTWDXCC"));
}

// flag ends as 0 for an unknown or a confirmed entity and as 1 otherwise. A status outside 0 to 4
// leaves text as the caller passed it.
void TdmDXCC::DXCCInfo(int adif, const QString &freq, const QString &mode, QString &text, int &flag)
{
    if (adif == 0) {
        text = QStringLiteral("Unknown country");
        flag = 0;
        return;
    }
    flag = 1;
    const QString band = dmUtils ? dmUtils->BandFromFreq(freq) : QString();
    switch (dmSqlStat->DxccBandModeStatus(adif, band, mode, Setting("LoTW", "NewQSOLoTW"))) {
    case 0: text = QStringLiteral("Confirmed country!!"); flag = 0; break;
    case 1: text = QStringLiteral("QSL needed !!"); break;
    case 2: text = QStringLiteral("New mode country!!"); break;
    case 3: text = QStringLiteral("New band country!!"); break;
    case 4: text = QStringLiteral("New country!!"); break;
    default: break;
    }
}

void TdmDXCC::LoadDXCCRefArray()
{
    qDXCCRef->Close();
    trDXCCRef->Rollback();
    // Set again on each load, because ImportReferenceTables leaves its last insert statement in
    // this query.
    if (dmSqlRef)
        qDXCCRef->SetSQL(dmSqlRef->DxccRefByAdifSql());
    trDXCCRef->StartTransaction();
    TDXCCRefArray refs;
    TDXCCDelArray deleted;
    try {
        qDXCCRef->Open();
        qDXCCRef->Last();
        // The last row sets the array size, so the statement must return the rows in rising adif
        // order: a last adif of 522 gives 523 slots, 0 to 522. A higher number in an earlier row
        // fails the range check below. An empty table gives one default slot.
        const int length = qDXCCRef->IsEmpty() ? 1 : qDXCCRef->FieldByName(QStringLiteral("adif"))->AsInteger() + 1;
        refs.assign(static_cast<size_t>(std::max(length, 1)), TDXCCRef());
        for (qDXCCRef->First(); !qDXCCRef->Eof(); qDXCCRef->Next()) {
            const QString adifText = qDXCCRef->FieldByName(QStringLiteral("adif"))->AsString();
            bool ok = false;
            const int n = adifText.toInt(&ok);
            if (!ok || n < 0 || n >= length)
                throw EHavrikError(QStringLiteral("\"%1\" is not a valid ADIF number of a DXCC entity").arg(adifText));
            auto text = [this](const char *name, int len) {
                return qDXCCRef->FieldByName(QLatin1String(name))->AsString().left(len);
            };
            // The array is indexed by entity number; numbers without a row keep a default
            // TDXCCRef.
            TDXCCRef &r = refs[static_cast<size_t>(n)];
            r.adif = static_cast<quint16>(n);
            r.pref = text("pref", 20);
            r.name = text("name", 100);
            r.cont = text("cont", 6);
            r.utc = text("utc", 12);
            r.lat = text("lat", 10);
            r.longit = text("longit", 10);
            r.itu = text("itu", 20);
            r.waz = text("waz", 20);
            r.deleted = static_cast<qint16>(qDXCCRef->FieldByName(QStringLiteral("deleted"))->AsInteger());
            if (r.deleted != 0)
                deleted.push_back(n);
        }
    } catch (...) {
        // The service has not been touched yet, so after an error it keeps the arrays it had.
        qDXCCRef->Close();
        trDXCCRef->Rollback();
        throw;
    }
    qDXCCRef->Close();
    trDXCCRef->Rollback();
    DxccService->SetRefArrays(refs, deleted);
}

void TdmDXCC::ReloadDXCCTables()
{
    // File problems come back as a list and are shown, so the entity rows are loaded even when
    // some files were unusable.
    ReportCountryFileProblems(DxccService->ReloadCountryFiles(dmData->HomeDir + QStringLiteral("dxcc_data/")));
    LoadDXCCRefArray();
}

QStringList ReadReferenceFileLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not read ") + file);
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    // A final line end leaves one empty last item, which is dropped: "A", CR LF, "B", CR LF gives
    // A and B. An empty file gives an empty list, and blank lines elsewhere stay.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {
QStringList ReadLines(const QString &file)
{
    return ReadReferenceFileLines(file);
}

void SaveLines(const QString &file, const QStringList &lines)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // keeps the old file. A failed write also makes commit() return false, which is why the writes
    // are not checked one by one.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw EHavrikError(QStringLiteral("Can not write ") + file);
    for (const QString &l : lines)
        f.write((l + QLatin1Char('\n')).toUtf8());
    if (!f.commit())
        throw EHavrikError(QStringLiteral("Can not write ") + file);
}

void CopyReplacing(const QString &from, const QString &to)
{
    // QFile::copy would refuse an existing target; going through the lines replaces it and also
    // turns CR LF into LF.
    SaveLines(to, ReadLines(from));
}
} // namespace

// Works in a fixed order: check and read the files, replace the table in one transaction, then
// write the "dxcc_data" files. An error in the first two steps leaves those files unchanged.
void ImportReferenceTables(const QString &sourceDir, const std::function<void(const QString &)> &progress)
{
    if (!dmData || !dmDXCC || !dmSqlImpExp)
        throw EHavrikError(QStringLiteral("The data modules are not ready"));
    const QString dest = dmData->HomeDir + QStringLiteral("dxcc_data/");
    QString src = sourceDir;
    if (!src.endsWith(QLatin1Char('/')))
        src += QLatin1Char('/');
    auto step = [&](const QString &caption) {
        if (progress)
            progress(caption);
    };
    // Read and check everything first: a missing or damaged file leaves the
    // tables and files as they were.
    for (const char *name : cCountryTableFiles) {
        const TDxccFileCheck check =
            CheckCountryTableFile(src + QLatin1String(name), CountryTableNeedsEntities(QLatin1String(name)), 0);
        if (!check.Passed())
            throw EHavrikError(check.Text());
    }
    const QStringList current = ReadLines(src + QStringLiteral("Country.tab"));
    const QStringList deletedLines = ReadLines(src + QStringLiteral("CountryDel.tab"));
    const QStringList exceptions = ReadLines(src + QStringLiteral("Exceptions.tab"));
    const QStringList ambiguous = ReadLines(src + QStringLiteral("Ambiguous.tbl"));
    // Only the lines of Country.tab go into the table; this longer list, with the two .tbl files
    // added, becomes country.tab.
    QStringList country = current;
    country << ReadLines(src + QStringLiteral("CallResolution.tbl")) << ReadLines(src + QStringLiteral("AreaQX4LM.tbl"));

    TSQLQuery *q = dmDXCC->qDXCCRef;
    TSQLTransaction *t = dmDXCC->trDXCCRef;
    q->Close();
    t->Rollback();
    q->SetParseSQL(false);
    t->StartTransaction();
    try {
        q->SetSQL(dmSqlImpExp->ClearDxccRefSql());
        q->ExecSQL();
        auto insertRows = [&](const QStringList &lines, bool deletedRows) {
            for (const QString &line : lines) {
                const QStringList f = line.split(QLatin1Char('|'));
                // Nine fields are needed, with the prefixes in the first and the entity number in
                // the ninth. Shorter lines, and those whose number is not above 0, are passed over
                // without an error.
                if (f.size() < 9)
                    continue;
                bool ok = false;
                const int adif = f[8].trimmed().toInt(&ok);
                if (!ok || adif <= 0)
                    continue;
                // Only the first word of the prefix field is stored: "DL DA DB" gives DL, or DL*
                // when the row belongs to a deleted entity.
                QString prefix = f[0].trimmed().section(QLatin1Char(' '), 0, 0);
                const QString sql = deletedRows
                    ? dmSqlImpExp->InsertDeletedDxccRefSql(prefix + QLatin1Char('*'), f[1], f[2], f[3], f[4], f[5], f[6], f[7], adif)
                    : dmSqlImpExp->InsertDxccRefSql(prefix, f[1], f[2], f[3], f[4], f[5], f[6], f[7], adif);
                if (dmData->DebugLevel > 0)
                    ConsoleWriteLine(sql);
                q->SetSQL(sql);
                q->ExecSQL();
            }
        };
        step(QStringLiteral("Importing file country.tab ..."));
        insertRows(current, false);
        step(QStringLiteral("Importing file countrydel.tab ..."));
        insertRows(deletedLines, true);
        // One transaction: the entity table is never seen half-filled.
        t->Commit();
    } catch (...) {
        q->Close();
        t->Rollback();
        throw;
    }
    SaveLines(dest + QStringLiteral("country_del.tab"), deletedLines);
    SaveLines(dest + QStringLiteral("exceptions.tab"), exceptions);
    step(QStringLiteral("Importing file Callresolution.tbl ..."));
    // A line starting with % gets 26 more, one for each letter: %2X adds A2X to Z2X, and the %
    // line itself stays. The loop runs over a copy because country grows meanwhile, which would
    // invalidate its iterators.
    const QStringList sofar = country;
    for (const QString &line : sofar)
        if (line.startsWith(QLatin1Char('%')))
            for (char c = 'A'; c <= 'Z'; ++c)
                country << QLatin1Char(c) + line.mid(1);
    SaveLines(dest + QStringLiteral("country.tab"), country);
    SaveLines(dest + QStringLiteral("ambiguous.tab"), ambiguous);
    // This file is optional: without it in the source folder the present us_states.tab stays in
    // use.
    if (QFile::exists(src + QStringLiteral("us_states.tab")))
        CopyReplacing(src + QStringLiteral("us_states.tab"), dest + QStringLiteral("us_states.tab"));
}
