/*
 * Sends each settings call to the per-log or the local INI file. The public operations take the
 * one recursive lock, let FileFor choose the file and pass the call on. With a key at hand, the
 * computer-bound keys decide first, then the local flag and the list of local sections; calls on a
 * whole section know only the latter two. That list is empty until LoadLocalSections has run, so
 * until then no section is local by its name.
 */
#include "core/MyIni.h"

#include "core/ComputerBoundKeys.h"

#include <QtDebug>

#include <exception>

TMyIni *ConfigIni = nullptr;

namespace {

using TLocker = std::lock_guard<std::recursive_mutex>;

// Runs Op on both files; a failure on the first does not keep the second
// from being handled, and the first failure is raised afterwards.
template <typename TOp>
void OnBoth(TIniFile &A, TIniFile &B, TOp Op)
{
    std::exception_ptr Failure;
    for (TIniFile *F : {&A, &B}) {
        try {
            Op(*F);
        } catch (...) {
            // When both files fail, the second failure is dropped.
            if (!Failure)
                Failure = std::current_exception();
        }
    }
    if (Failure)
        std::rethrow_exception(Failure);
}

} // namespace

TMyIni::TMyIni(const QString &IniFile, const QString &LocalIniFile)
    : IniFileName(IniFile),
      FIni(std::make_unique<TIniFile>(IniFile)),
      FLocalIni(std::make_unique<TIniFile>(LocalIniFile))
{
    FIni->SetCacheUpdates(false);
    FLocalIni->SetCacheUpdates(false);
}

TMyIni::~TMyIni()
{
    TLocker Lock(IniLock);
    for (TIniFile *F : {FIni.get(), FLocalIni.get()}) {
        // The try block sits inside the loop so that a failed write of the per-log file still lets
        // the local file be written.
        try {
            F->UpdateFile();
        } catch (const EHavrikError &E) {
            // A destructor must not throw; callers that need to see the
            // error call SaveToDisk first.
            qWarning("%s", qUtf8Printable(E.Message()));
        }
    }
}

// Callers hold IniLock already. IsLocalSection takes it again, which the recursive mutex permits.
TIniFile &TMyIni::FileFor(const QString &Section, bool Local) const
{
    return Local || IsLocalSection(Section) ? *FLocalIni : *FIni;
}

TIniFile &TMyIni::FileFor(const QString &Section, const QString &Key, bool Local) const
{
    // The key wins over everything else: a computer-bound key goes to the local file even when
    // Local is false and its section is not listed.
    return IsComputerBoundKey(Section, Key) ? *FLocalIni : FileFor(Section, Local);
}

QString TMyIni::ReadString(const QString &Section, const QString &Key, const QString &Default, bool Local) const
{
    TLocker Lock(IniLock);
    // Only the chosen file is asked. A computer-bound key that stands in the per-log file alone
    // therefore gives the default here; LogOnlyComputerBoundValues finds such keys.
    return FileFor(Section, Key, Local).ReadString(Section, Key, Default);
}

int TMyIni::ReadInteger(const QString &Section, const QString &Key, int Default, bool Local) const
{
    TLocker Lock(IniLock);
    return FileFor(Section, Key, Local).ReadInteger(Section, Key, Default);
}

bool TMyIni::ReadBool(const QString &Section, const QString &Key, bool Default, bool Local) const
{
    TLocker Lock(IniLock);
    return FileFor(Section, Key, Local).ReadBool(Section, Key, Default);
}

double TMyIni::ReadFloat(const QString &Section, const QString &Key, double Default) const
{
    TLocker Lock(IniLock);
    // There is no local flag for this type; the key and the section list still can lead to the
    // local file.
    return FileFor(Section, Key, false).ReadFloat(Section, Key, Default);
}

void TMyIni::WriteString(const QString &Section, const QString &Key, const QString &Value, bool Local)
{
    TLocker Lock(IniLock);
    // Reading must use the same Local flag as writing, or the value may be looked for in the other
    // file.
    FileFor(Section, Key, Local).WriteString(Section, Key, Value);
}

void TMyIni::WriteInteger(const QString &Section, const QString &Key, int Value, bool Local)
{
    TLocker Lock(IniLock);
    FileFor(Section, Key, Local).WriteInteger(Section, Key, Value);
}

void TMyIni::WriteBool(const QString &Section, const QString &Key, bool Value, bool Local)
{
    TLocker Lock(IniLock);
    FileFor(Section, Key, Local).WriteBool(Section, Key, Value);
}

void TMyIni::WriteFloat(const QString &Section, const QString &Key, double Value)
{
    TLocker Lock(IniLock);
    FileFor(Section, Key, false).WriteFloat(Section, Key, Value);
}

void TMyIni::DeleteKey(const QString &Section, const QString &Key, bool Local)
{
    TLocker Lock(IniLock);
    FileFor(Section, Key, Local).DeleteKey(Section, Key);
}

void TMyIni::ReadSection(const QString &Section, QStringList &List, bool Local) const
{
    TLocker Lock(IniLock);
    // The section alone picks the file, so computer-bound keys kept in the local file are missing
    // from the list of a per-log section.
    List = FileFor(Section, Local).ReadSection(Section);
}

void TMyIni::ReadSectionRaw(const QString &Section, QStringList &List) const
{
    TLocker Lock(IniLock);
    List = FileFor(Section, false).ReadSectionRaw(Section);
}

bool TMyIni::SectionExists(const QString &Section) const
{
    TLocker Lock(IniLock);
    return FileFor(Section, false).SectionExists(Section);
}

bool TMyIni::EraseSection(const QString &Section)
{
    TLocker Lock(IniLock);
    if (!SectionExists(Section))
        return false;
    // Erases in the one chosen file only; computer-bound keys of a per-log section stay in the
    // local file.
    FileFor(Section, false).EraseSection(Section);
    return true;
}

void TMyIni::SaveToDisk()
{
    TLocker Lock(IniLock);
    OnBoth(*FIni, *FLocalIni, [](TIniFile &F) { F.UpdateFile(); });
}

// Locked, unlike a bare flag: switching off may write a file while another
// thread changes it.
void TMyIni::SetCacheUpdates(bool Value)
{
    TLocker Lock(IniLock);
    OnBoth(*FIni, *FLocalIni, [Value](TIniFile &F) { F.SetCacheUpdates(Value); });
}

bool TMyIni::GetCacheUpdates() const
{
    TLocker Lock(IniLock);
    return FIni->GetCacheUpdates();
}

QString TMyIni::PerLogText() const
{
    TLocker Lock(IniLock);
    return FIni->GetText();
}

void TMyIni::SetPerLogText(const QString &Text)
{
    TLocker Lock(IniLock);
    FIni->SetText(Text);
    FIni->UpdateFile();
}

QStringList TMyIni::UnsavedFiles() const
{
    TLocker Lock(IniLock);
    QStringList R;
    for (const TIniFile *F : {FIni.get(), FLocalIni.get()})
        if (F->Modified())
            R.append(F->FileName());
    return R;
}

bool TMyIni::IsLocalSection(const QString &Section) const
{
    // Locked because LoadLocalSections may replace the list meanwhile.
    TLocker Lock(IniLock);
    if (LocalSections.isEmpty())
        return false;
    // "WindowSize.Main" is looked up as "WindowSize"; a name without a dot is used whole.
    const qsizetype Dot = Section.indexOf(u'.');
    const QStringView Name = Dot < 0 ? QStringView(Section) : QStringView(Section).first(Dot);
    // Words are not trimmed: "A, B" holds "A" and " B", so section "B" would not match. The views
    // point into LocalSections, which is why the lock must last through the loop.
    for (const QStringView Word : QStringView(LocalSections).split(u',', Qt::SkipEmptyParts))
        if (Word == Name)
            return true;
    return false;
}

void TMyIni::LoadLocalSections()
{
    // Read before taking our own lock, so two stores' locks are never held
    // together when ConfigIni is another store. No store yet: no list.
    const QString Items = ConfigIni ? ConfigIni->ReadString(QStringLiteral("ConfigStorage"),
                                                            QStringLiteral("Items"), QString())
                                    : QString();
    TLocker Lock(IniLock);
    // Changes only where later calls go; values already stored are not moved between the files.
    LocalSections = Items;
}

std::vector<TMyIni::TLogValue> TMyIni::LogOnlyComputerBoundValues() const
{
    TLocker Lock(IniLock);
    std::vector<TLogValue> values;
    // Asks the two files directly, because ReadString would send these keys to the local file,
    // where they are absent, and return the default.
    for (const QString &section : FIni->ReadSections())
        for (const QString &key : FIni->ReadSection(section))
            if (IsComputerBoundKey(section, key) && !FLocalIni->ValueExists(section, key))
                values.push_back({section, key, FIni->ReadString(section, key, QString())});
    return values;
}

QString HostNotSetText(const QString &what, const QString &section, const QString &key)
{
    return what + QStringLiteral(" is not set: fill in the setting [") + section + QStringLiteral("] ") + key
           + QLatin1Char('.');
}
