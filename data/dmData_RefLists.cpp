// Reference lists and small rule sets the QSO window asks while a call is
// typed: LoTW and eQSL users, super check partial, QSL managers, ZIP-code
// counties, the default QSL-sent mark, QTH profiles and old-QSO colours.
#include "contest/ScpIndex.h"
#include "core/TextHelpers.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlUserData.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/WorkThenFinish.h"

#include <QComboBox>
#include <QFile>

#include <algorithm>

namespace {

// Answers small questions about a call, a QTH or a profile from three sources: lists held in
// memory, the settings in ConfigIni and the SQL modules. The load methods fill the shared members
// that the lookups read, so an answer reflects the last load and not later changes to a file or
// setting. The LoTW and eQSL lists are built aside and swapped in under a lock, which lets a
// lookup run during a reload. Settings fall back to their defaults without ConfigIni, while a
// module fetched through Need throws EHavrikError when it is null.
template <class T> T *Need(T *module, const char *name)
{
    if (!module)
        throw EHavrikError(QStringLiteral("The module %1 does not exist").arg(QLatin1String(name)));
    return module;
}

QString Setting(const char *section, const char *key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(QLatin1String(section), QLatin1String(key), def) : def;
}

bool BoolSetting(const char *section, const char *key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(QLatin1String(section), QLatin1String(key), def) : def;
}

int IntSetting(const char *section, const char *key, int def)
{
    return ConfigIni ? ConfigIni->ReadInteger(QLatin1String(section), QLatin1String(key), def) : def;
}

// Reads one rule from four keys that share a prefix: for "First" these are First, FirstSaveTo,
// FirstPos and FirstDXCC. Only the part of the name before the first semicolon is kept.
TdmData::TZipCodeRule ReadZipRule(const char *name)
{
    const QByteArray n(name);
    TdmData::TZipCodeRule rule;
    rule.Name = Setting("ZipCode", name, QString()).section(QLatin1Char(';'), 0, 0);
    rule.SaveTo = Setting("ZipCode", (n + "SaveTo").constData(), QString());
    rule.Pos = IntSetting("ZipCode", (n + "Pos").constData(), 0);
    // The added semicolon ends the last entry like the others, so LookupZipCode can search for the
    // reference plus ";". "OK;OM" becomes "OK;OM;", in which "OM;" is found.
    rule.DXCC = Setting("ZipCode", (n + "DXCC").constData(), QString()) + QLatin1Char(';');
    return rule;
}

} // namespace

// ---- LoTW and eQSL users, super check partial ----

void TdmData::LoadLoTWUsers()
{
    // Filled before the lock is taken, so UsesLoTW waits only for the swap and not for the file to
    // be read.
    std::vector<QString> users;
    const QStringList lines = ReadTextFileLines(HomeDir + QStringLiteral("lotw1.txt"));
    users.reserve(static_cast<size_t>(lines.size()));
    // Entries are cut to 20 characters but keep their case and file order; UsesLoTW depends on the
    // file being sorted by first character and in upper case.
    for (const QString &line : lines)
        users.push_back(line.left(20));
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Loaded ") + QString::number(users.size()) + QStringLiteral(" LoTW users"));
    {
        std::lock_guard<std::mutex> lock(LotwUsersLock);
        LotwUsers.swap(users);
    }
    // The old list goes here, outside the lock.
}

bool TdmData::UsesLoTW(const QString &call)
{
    if (call.isEmpty())
        return false;
    // The list is compared in upper case, and with dmUtils present the call is first reduced by
    // GetBaseCall. The result is tested for empty again because at(0) below needs a character.
    QString c = call.toUpper();
    if (dmUtils)
        c = dmUtils->GetBaseCall(c);
    if (c.isEmpty())
        return false;
    const QChar first = c.at(0);
    // Held for the whole walk, since the loop refers to entries inside the list that a reload
    // would swap away.
    std::lock_guard<std::mutex> lock(LotwUsersLock);
    // The list is sorted: the walk stops at the first entry past the call's
    // first character, or at an empty line.
    for (const QString &entry : LotwUsers) {
        if (entry.isEmpty())
            return false;
        // For "DL1ABC", entries starting with A to C are passed over, those starting with D are
        // compared in full, and the first one starting with E ends the search.
        if (entry.at(0) == first) {
            if (entry == c) {
                if (DebugLevel >= 1)
                    ConsoleWriteLine(QStringLiteral("Found - ") + entry);
                return true;
            }
        } else if (entry.at(0).unicode() > first.unicode()) {
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("NOT found - ") + entry);
            return false;
        }
    }
    return false;
}

void TdmData::LoadeQSLUsers()
{
    auto users = std::make_unique<QStringList>();
    for (const QString &line : ReadTextFileLines(HomeDir + QStringLiteral("eqsl.txt")))
        users->append(TrimControlChars(line).toUpper());
    // Sorting has to come first: std::unique drops only neighbouring duplicates, and the binary
    // search in UseseQSL needs this same case-sensitive order.
    users->sort(Qt::CaseSensitive);
    users->erase(std::unique(users->begin(), users->end()), users->end());
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Loaded ") + QString::number(users->size()) + QStringLiteral(" eQSL users"));
    {
        std::lock_guard<std::mutex> lock(*EqslUsersLock);
        // After the swap, users owns the old list and frees it on leaving the method, when the
        // lock has already been released.
        EqslUsers.swap(users);
    }
}

bool TdmData::UseseQSL(const QString &call)
{
    std::lock_guard<std::mutex> lock(*EqslUsersLock);
    // EqslUsers is null until the first load, which counts as not found. The comparison is exact
    // and the stored entries are upper case, so the call must be passed in upper case.
    return EqslUsers && !call.isEmpty() && std::binary_search(EqslUsers->cbegin(), EqslUsers->cend(), call);
}

void TdmData::LoadSCPCalls()
{
    const QString file = HomeDir + QStringLiteral("MASTER.SCP");
    // Without an index or a MASTER.SCP file the method returns quietly and leaves the index as it
    // was.
    if (!ScpIndex || !QFile::exists(file))
        return;
    ScpIndex->LoadFromFile(file);
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Loaded ") + QString::number(ScpIndex->Count()) + QStringLiteral(" SCP calls"));
}

QString TdmData::GetSCPCalls(const QString &partial)
{
    if (!ScpIndex)
        return QString();
    QStringList calls;
    ScpIndex->Find(partial, calls);
    // Each call gets a blank before it, the first one too: two matches give " DL1AA DL1AB". No
    // match gives an empty string without the blank.
    return calls.isEmpty() ? QString() : QLatin1Char(' ') + calls.join(QLatin1Char(' '));
}

// ---- QSL managers ----

bool TdmData::FindQSLManager(const QString &call, const QString &date, QString &via)
{
    // This return comes before via is cleared, so the caller's old text stays in it; via counts
    // only when the result is true.
    if (call.isEmpty() || date.isEmpty())
        return false;
    via.clear();
    const QString sql = Need(dmSqlQsl, "dmSqlQsl")->GetQslManager(call, date);
    bool found = false;
    // Closes the query and ends the transaction with a rollback, which loses nothing because the
    // work only reads.
    auto finish = [this] {
        qQSLMgr->Close();
        if (trQSLMgr->Active())
            trQSLMgr->Rollback();
    };
    RunThenFinish([&] {
        // A query or transaction still open from earlier use is ended first, so that the new one
        // starts from a known state.
        qQSLMgr->Close();
        if (trQSLMgr->Active())
            trQSLMgr->Rollback();
        trQSLMgr->StartTransaction();
        qQSLMgr->SetSQL(sql);
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        qQSLMgr->Open();
        // When several rows match, the last one in the order of the query decides. A row with a
        // blank callsign counts as not found.
        qQSLMgr->Last();
        if (!qQSLMgr->IsEmpty() && !qQSLMgr->FieldByName(QStringLiteral("callsign"))->AsString().trimmed().isEmpty()) {
            via = qQSLMgr->FieldByName(QStringLiteral("qsl_via"))->AsString().trimmed();
            found = true;
        }
    }, finish);
    return found;
}

// ---- ZIP codes ----

void TdmData::LoadZipCodeSettings()
{
    ZipCodeRules.First = ReadZipRule("First");
    ZipCodeRules.Second = ReadZipRule("Second");
    ZipCodeRules.Third = ReadZipRule("Third");
}

namespace {
// Shared body of the three public lookups; rule_nr selects the county source in TdmSqlRef and must
// belong to the rule passed with it.
QString LookupZipCode(TdmData &dm, int rule_nr, const TdmData::TZipCodeRule &rule, const QString &qth,
                      const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset)
{
    // A rule without a name or target field is switched off. On this return save_to is left
    // unchanged.
    if (rule.SaveTo.isEmpty() || rule.Name.isEmpty() || !rule.DXCC.contains(dxcc_ref + QLatin1Char(';')))
        return QString();
    const QString zip = Need(dmUtils, "dmUtils")->ExtractZipCode(qth, rule.Pos);
    if (rule_nr == 1 && dm.DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("ZipCode: ") + zip);
    TdmSqlRef *ref = Need(dmSqlRef, "dmSqlRef");
    // A caller that passes its own dataset has the county looked up with that query; with null,
    // GetCounty is used instead.
    const QString county = dataset ? ref->GetCountyWith(dataset, rule_nr, zip) : ref->GetCounty(rule_nr, zip);
    // Set even when no county was found, so the caller has to test the returned text and not
    // save_to.
    save_to = rule.SaveTo;
    return county;
}
} // namespace

QString TdmData::LookupZipCode1(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset)
{
    return LookupZipCode(*this, 1, ZipCodeRules.First, qth, dxcc_ref, save_to, dataset);
}

QString TdmData::LookupZipCode2(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset)
{
    return LookupZipCode(*this, 2, ZipCodeRules.Second, qth, dxcc_ref, save_to, dataset);
}

QString TdmData::LookupZipCode3(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset)
{
    return LookupZipCode(*this, 3, ZipCodeRules.Third, qth, dxcc_ref, save_to, dataset);
}

// ---- Default QSL-sent mark ----

QString TdmData::GetDefaultQSLSent(const QString &call, const QString &mode, quint16 adif)
{
    const QString mark = Setting("NewQSO", "QSL_S", QString());
    // AutoQSLS counts as on when the setting is absent, so an empty QSL_S mark is what keeps the
    // default from being given then.
    if (!BoolSetting("NewQSO", "AutoQSLS", true) || mark.isEmpty())
        return QString();
    const bool byEntity = BoolSetting("NewQSO", "AutoDQSLS", false);
    const bool byCall = BoolSetting("NewQSO", "AutoQQSLS", false);
    // Either rule withholds the mark when QslSentExists reports a match. Its third argument is
    // true for the rule by call and false for the rule by entity; with neither rule on, the mark
    // is given without a query.
    if (byEntity || byCall) {
        // With both on, the entity rule wins.
        if (Need(dmSqlQso, "dmSqlQso")->QslSentExists(adif, mode, !byEntity, call))
            return QString();
    }
    return mark;
}

// ---- QTH profiles ----

void TdmData::InsertProfiles(QComboBox *combo, bool all)
{
    FillProfileCombo(combo, all, BoolSetting("Profiles", "Locator", true), BoolSetting("Profiles", "QTH", true),
                     BoolSetting("Profiles", "RIG", false));
}

void TdmData::FillProfileCombo(QComboBox *combo, bool all, bool show_locator, bool show_qth, bool show_rig)
{
    QStringList captions;
    // Loaded before the combo is cleared, so an exception here leaves the old entries in place.
    Need(dmSqlUserData, "dmSqlUserData")->LoadProfiles(captions, all, show_locator, show_qth, show_rig);
    combo->clear();
    // The blank first entry stands for no profile; GetNrFromProfile turns it into -1.
    combo->addItem(QString());
    combo->addItems(captions);
}

QString TdmData::GetProfileText(int nr)
{
    // Number 0 means no profile and is answered without needing the SQL module.
    if (nr == 0)
        return QString();
    return Need(dmSqlUserData, "dmSqlUserData")
        ->GetProfileText(nr, BoolSetting("Profiles", "Locator", true), BoolSetting("Profiles", "QTH", true),
                         BoolSetting("Profiles", "RIG", false));
}

// Takes the number before the first dash: "3-Home" gives 3, while "Home" and "-Home" give -1.
int TdmData::GetNrFromProfile(const QString &caption) const
{
    const qsizetype dash = caption.indexOf(QLatin1Char('-'));
    if (caption.isEmpty() || dash < 0)
        return -1;
    bool ok = false;
    const int nr = caption.left(dash).toInt(&ok, 10);
    return ok ? nr : -1;
}

QString TdmData::GetDefaultProfileText()
{
    // With no profile selected the default 0 leads to an empty text.
    return GetProfileText(IntSetting("Profiles", "Selected", 0));
}

QString TdmData::GetProfileLocator(const QString &caption)
{
    return Need(dmSqlUserData, "dmSqlUserData")->GetProfileLocator(GetNrFromProfile(caption));
}

// ---- Old-QSO colours ----

void TdmData::LoadQSOColorSettings()
{
    QsoDiffColor = BoolSetting("Program", "QSODiffColor", false);
    QsoColor = IntSetting("Program", "QSOColor", 0);
    if (!QsoDiffColor) {
        // With the colouring off the date is set to the present moment and the stored date is not
        // read.
        QsoColorDate = QDateTime::currentDateTime();
        return;
    }
    const QString text = Setting("Program", "QSOColorDate", QString());
    QDate date;
    if (dmUtils) {
        // Text that fails the check leaves date invalid, so it ends at the same fallback as a
        // missing setting.
        if (dmUtils->IsDateValid(text))
            date = dmUtils->ParseIsoDate(text).value_or(QDate());
    } else {
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    }
    // A missing or unreadable date becomes 2050-12-31, so QsoColorDate is given a valid value
    // either way.
    if (!date.isValid())
        date = QDate(2050, 12, 31);
    // The limit is the start of that day in local time.
    QsoColorDate = date.startOfDay();
}
