/*
 * Reads and changes the numbered station profiles with statement texts taken from dmSqlUserData,
 * which must exist before any operation runs. Operations given a number parse it before they open
 * a connection, so a bad text fails before the database is involved. Writes then go through
 * Prepare, parameter binding and Execute, which commits; reads end in a rollback, as they have
 * nothing to keep.
 */
#include "data/QthProfiles.h"

#include "data/InternalConnection.h"
#include "data/dmSqlUserData.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <functional>

namespace {

const TdmSqlUserData &Texts()
{
    if (!dmSqlUserData)
        throw EHavrikError(QStringLiteral("The statement module dmSqlUserData does not exist"));
    return *dmSqlUserData;
}

// Closing first lets one query object serve several statements in turn, as QthProfileUpdate needs;
// parameters are bound after this call.
void Prepare(TinternalConnection &c, const QString &sql)
{
    c.Query->Close();
    c.Query->SetSQL(sql);
    c.Query->Prepare();
}

// If ExecSQL throws, Commit is not reached and the error goes on to the caller.
void Execute(TinternalConnection &c)
{
    c.Transaction->StartTransaction();
    c.Query->ExecSQL();
    c.Transaction->Commit();
    c.Query->Close();
}

// The columns an inserted or changed profile row gets.
void SetProfileParams(TinternalConnection &c, int number, const QString &locator, const QString &qth,
                      const QString &rig, const QString &remarks, int visible)
{
    // These names must match the parameters of both the insert and the update text; old_nr belongs
    // to the update alone and is bound there.
    c.Query->ParamByName(QStringLiteral("nr"))->SetAsInteger(number);
    c.Query->ParamByName(QStringLiteral("locator"))->SetAsString(locator);
    c.Query->ParamByName(QStringLiteral("qth"))->SetAsString(qth);
    c.Query->ParamByName(QStringLiteral("rig"))->SetAsString(rig);
    c.Query->ParamByName(QStringLiteral("remarks"))->SetAsString(remarks);
    c.Query->ParamByName(QStringLiteral("visible"))->SetAsInteger(visible);
}

// A question about one profile number, answered by the first field of the
// first row (false without rows).
bool AskAboutProfile(const QString &sql, const QString &nr, const std::function<bool(const TField &)> &answer)
{
    const int number = ParseProfileNumber(nr);
    auto c = CreateInternalConnection();
    Prepare(*c, sql);
    c->Query->ParamByName(QStringLiteral("profile_number"))->SetAsInteger(number);
    c->Query->Open();
    // Eof is tested first, so the field is read and answer called only when a row exists.
    const bool yes = !c->Query->Eof() && answer(*c->Query->Fields(0));
    c->Query->Close();
    c->Transaction->Rollback();
    return yes;
}

} // namespace

int ParseProfileNumber(const QString &nr)
{
    bool ok = false;
    // " 12 " gives 12 and "-3" gives -3, while "", "12a" and numbers beyond the int range are
    // refused.
    const int number = nr.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EHavrikError(QStringLiteral("\"%1\" is not a profile number").arg(nr.left(40)));
    return number;
}

int QthProfileNextNumber()
{
    auto c = CreateInternalConnection();
    c->Query->SetSQL(Texts().SqlGetMaxProfileNr());
    c->Query->Open();
    // A highest number of 7 gives 8. The number is not reserved: the insert comes later, on
    // another connection.
    const int next = c->Query->Fields(0)->AsInteger() + 1;
    c->Query->Close();
    c->Transaction->Rollback();
    return next;
}

void QthProfileInsert(const QString &nr, const QString &locator, const QString &qth, const QString &rig,
                      const QString &remarks, int visible)
{
    const int number = ParseProfileNumber(nr);
    auto c = CreateInternalConnection();
    Prepare(*c, Texts().SqlInsertProfile());
    SetProfileParams(*c, number, locator, qth, rig, remarks, visible);
    Execute(*c);
}

void QthProfileUpdate(const QString &old_nr, const QString &nr, const QString &locator, const QString &qth,
                      const QString &rig, const QString &remarks, int visible)
{
    // Both texts are parsed before anything runs, so a bad new number leaves the row unchanged.
    // Comparing the integers also means that "3" and "03" count as the same profile and move no
    // QSOs.
    const int oldNumber = ParseProfileNumber(old_nr);
    const int number = ParseProfileNumber(nr);
    auto c = CreateInternalConnection();
    Prepare(*c, Texts().SqlUpdateProfile());
    SetProfileParams(*c, number, locator, qth, rig, remarks, visible);
    // Changing 3 to 5 binds old_nr 3 and nr 5 here, then old_profile 3 and new_profile 5 for the
    // log.
    c->Query->ParamByName(QStringLiteral("old_nr"))->SetAsInteger(oldNumber);
    Execute(*c);
    // The QSOs follow their profile; a failure here leaves the changed row committed.
    if (number != oldNumber) {
        Prepare(*c, Texts().SqlRenumberProfileInLog());
        c->Query->ParamByName(QStringLiteral("new_profile"))->SetAsInteger(number);
        c->Query->ParamByName(QStringLiteral("old_profile"))->SetAsInteger(oldNumber);
        Execute(*c);
    }
}

bool QthProfileExists(const QString &nr)
{
    return AskAboutProfile(Texts().SqlProfileExists(), nr, [](const TField &f) { return f.AsInteger() > 0; });
}

bool QthProfileInUse(const QString &nr)
{
    // Both no row and a NULL in the first field mean that the profile is not in use.
    return AskAboutProfile(Texts().SqlProfileUsedInLog(), nr, [](const TField &f) { return !f.IsNull(); });
}

void QthProfileDelete(const QString &nr)
{
    // Whether QSOs still carry the number is not checked here; a caller that cares asks
    // QthProfileInUse first.
    const int number = ParseProfileNumber(nr);
    auto c = CreateInternalConnection();
    Prepare(*c, Texts().SqlDeleteProfile());
    c->Query->ParamByName(QStringLiteral("profile_number"))->SetAsInteger(number);
    Execute(*c);
}

void QthProfileSetVisible(const QString &nr, bool visible)
{
    const int number = ParseProfileNumber(nr);
    auto c = CreateInternalConnection();
    Prepare(*c, Texts().SqlSetProfileVisible());
    // Stored as 1 or 0, whereas insert and update pass on their visible integer unchanged.
    c->Query->ParamByName(QStringLiteral("visible"))->SetAsInteger(visible ? 1 : 0);
    c->Query->ParamByName(QStringLiteral("profile_number"))->SetAsInteger(number);
    Execute(*c);
}
