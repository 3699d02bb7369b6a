/*
 * Loads an INI file into ordered lines in memory and writes the whole text back, so comments,
 * blank lines and unrecognised lines survive an edit. Parse fills a preamble and the sections,
 * while FSectionIndex and each section's KeyIndex map case-folded names to positions in those
 * vectors and must be rebuilt when an erase shifts them. Reads look up a key through these indexes
 * and fall back to the caller's default. An edit that alters something ends in Changed, which
 * marks the object dirty and saves at once unless updates are cached. Cached edits wait for
 * UpdateFile, for caching to be turned off, or for the destructor.
 */
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

// Only spaces and tabs: other Unicode spaces are part of the text.
QStringView TrimBlanks(QStringView S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && IsBlank(S[B]))
        ++B;
    while (E > B && IsBlank(S[E - 1]))
        --E;
    return S.sliced(B, E - B);
}

// A name or value as stored: one line, no outer blanks.
QString Clean(const QString &S)
{
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b". A break left inside
    // would split the entry into two lines at the next Parse.
    QString R = S;
    R.replace(QLatin1String("\r\n"), QLatin1String(" "));
    R.replace(u'\r', u' ');
    R.replace(u'\n', u' ');
    return TrimBlanks(R).toString();
}

// The lookup form of a name: " Main " and "MAIN" both give "main". Stored names keep their own
// spelling.
QString Fold(QStringView S)
{
    return TrimBlanks(S).toString().toCaseFolded();
}

} // namespace

TIniFile::TIniFile(const QString &FileName)
    : FFileName(FileName)
{
    Load();
}

TIniFile::~TIniFile()
{
    if (!FDirty)
        return;
    try {
        UpdateFile();
    } catch (const EHavrikError &E) {
        // A destructor must not throw; the owner saves explicitly to see errors.
        qWarning("%s", qUtf8Printable(E.Message()));
    }
}

void TIniFile::Load()
{
    QFile F(FFileName);
    if (!F.exists())
        return;
    // Throwing out of the constructor leaves no object, so no destructor can later write empty
    // settings over a file that exists but could not be read. A missing file is no error and
    // simply starts empty.
    if (!F.open(QIODevice::ReadOnly))
        throw EIniFileError(QStringLiteral("Cannot read settings file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(FFileName), F.errorString()));
    QString Text = QString::fromUtf8(F.readAll());
    if (Text.startsWith(QChar(0xFEFF)))
        Text.remove(0, 1);
    Parse(Text);
}

// Replaces the whole content and both kinds of index but leaves FDirty alone; a caller that wants
// the new content saved has to report the change itself, as SetText does.
void TIniFile::Parse(const QString &Text)
{
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    std::vector<TLine> *Target = &FPreamble;
    TSection *Current = nullptr;

    const qsizetype N = Text.size();
    qsizetype Pos = 0;
    while (Pos < N) {
        qsizetype End = Pos;
        while (End < N && Text[End] != u'\n' && Text[End] != u'\r')
            ++End;
        const QStringView Line = QStringView(Text).sliced(Pos, End - Pos);
        Pos = End;
        // Steps over one line end: LF, CR, or CR LF taken together. Two LFs in a row are two ends,
        // so the blank line between them is kept.
        if (Pos < N && Text[Pos] == u'\r')
            ++Pos;
        if (Pos < N && Text[Pos] == u'\n' && (Pos == End || Text[End] == u'\r'))
            ++Pos;

        const QStringView T = TrimBlanks(Line);
        // Tested before keys, so "[a=b]" is a header, and "[]" opens a section with an empty name.
        if (T.size() >= 2 && T.front() == u'[' && T.back() == u']') {
            const QString Name = TrimBlanks(T.sliced(1, T.size() - 2)).toString();
            const QString Folded = Name.toCaseFolded();
            auto It = FSectionIndex.constFind(Folded);
            if (It == FSectionIndex.constEnd()) {
                It = FSectionIndex.insert(Folded, int(FSections.size()));
                FSections.push_back(TSection{Name, {}, {}});
            }
            // A header seen again continues the first section.
            Current = &FSections[*It];
            // Both pointers lead into FSections, whose elements can move when a section is added.
            // They are therefore set after the push_back, and nothing is added again before the
            // next header sets them anew.
            Target = &Current->Lines;
            continue;
        }

        TLine L;
        const qsizetype Eq = T.indexOf(u'=');
        const bool IsComment = !T.isEmpty() && (T.front() == u';' || T.front() == u'#');
        // Keys count only below a header; the same line in the preamble stays raw text. The first
        // '=' splits, so "Path = a=b" gives the key "Path" with the text "a=b", while "=x" has no
        // name and is kept raw, with its outer blanks.
        if (Current && !IsComment && Eq > 0 && !TrimBlanks(T.first(Eq)).isEmpty()) {
            L.IsKey = true;
            L.Key = TrimBlanks(T.first(Eq)).toString();
            L.Text = TrimBlanks(T.sliced(Eq + 1)).toString();
        } else {
            L.Text = Line.toString();
        }
        Target->push_back(std::move(L));
    }
    // First occurrence wins: build the key indexes once, in file order.
    for (auto &S : FSections)
        ReindexKeys(S);
}

void TIniFile::ReindexKeys(TSection &Section)
{
    Section.KeyIndex.clear();
    for (int I = 0; I < int(Section.Lines.size()); ++I) {
        const TLine &L = Section.Lines[I];
        if (L.IsKey) {
            const QString Folded = L.Key.toCaseFolded();
            if (!Section.KeyIndex.contains(Folded))
                Section.KeyIndex.insert(Folded, I);
        }
    }
}

// Needed after an erase, because the sections behind it move down by one. Section names are unique
// once folded, as Parse and ObtainSection look a name up before adding it, so no insert here
// replaces another.
void TIniFile::ReindexSections()
{
    FSectionIndex.clear();
    for (int I = 0; I < int(FSections.size()); ++I)
        FSectionIndex.insert(FSections[I].Name.toCaseFolded(), I);
}

const TIniFile::TSection *TIniFile::FindSection(const QString &Section) const
{
    const auto It = FSectionIndex.constFind(Fold(Section));
    return It == FSectionIndex.constEnd() ? nullptr : &FSections[*It];
}

// Returns the named section, appending it when absent. The reference points into FSections, so it
// must not be kept across a call that adds or erases a section.
TIniFile::TSection &TIniFile::ObtainSection(const QString &Section)
{
    const QString Name = Clean(Section);
    const QString Folded = Name.toCaseFolded();
    if (const auto It = FSectionIndex.constFind(Folded); It != FSectionIndex.constEnd())
        return FSections[*It];
    // A blank line before a new header keeps the file readable.
    std::vector<TLine> &Last = FSections.empty() ? FPreamble : FSections.back().Lines;
    const bool HasLines = !FPreamble.empty() || !FSections.empty();
    if (HasLines && (Last.empty() || Last.back().IsKey || !TrimBlanks(Last.back().Text).isEmpty()))
        Last.push_back(TLine{});
    FSectionIndex.insert(Folded, int(FSections.size()));
    FSections.push_back(TSection{Name, {}, {}});
    return FSections.back();
}

const TIniFile::TLine *TIniFile::FindKey(const QString &Section, const QString &Key) const
{
    const TSection *S = FindSection(Section);
    if (!S)
        return nullptr;
    const auto It = S->KeyIndex.constFind(Fold(Key));
    return It == S->KeyIndex.constEnd() ? nullptr : &S->Lines[*It];
}

QString TIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    // A key that is present with no value returns empty text, not Default.
    const TLine *L = FindKey(Section, Key);
    return L ? L->Text : Default;
}

int TIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    const TLine *L = FindKey(Section, Key);
    if (!L)
        return Default;
    bool Ok = false;
    // The whole text must be a decimal number that fits an int: "12px", "0x10" and "2147483648"
    // all give Default.
    const int V = L->Text.toInt(&Ok, 10);
    return Ok ? V : Default;
}

bool TIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    const TLine *L = FindKey(Section, Key);
    if (!L || L->Text.isEmpty())
        return Default;
    // Only the first character decides: "1" and "10" are true, "0" and "true" are false.
    return L->Text.front() == u'1';
}

double TIniFile::ReadFloat(const QString &Section, const QString &Key, double Default) const
{
    const TLine *L = FindKey(Section, Key);
    if (!L)
        return Default;
    bool Ok = false;
    // QString::toDouble always parses in the C locale.
    const double V = L->Text.toDouble(&Ok);
    // The parse accepts "inf" and "nan", so these are turned away here; "1,5" already fails to
    // parse. Each of them gives Default.
    return Ok && std::isfinite(V) ? V : Default;
}

void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    const QString K = Clean(Key);
    const QString V = Clean(Value);
    TSection &S = ObtainSection(Section);
    const QString Folded = K.toCaseFolded();
    if (const auto It = S.KeyIndex.constFind(Folded); It != S.KeyIndex.constEnd()) {
        TLine &L = S.Lines[*It];
        // Writing the value already held leaves the object unmarked, so storing the same setting
        // again costs no disk write.
        if (L.Text == V)
            return;
        L.Text = V;
        Changed();
        return;
    }
    // After the section's last non-blank line, so a separating blank line
    // stays before the next header; only blank lines move, no key shifts.
    auto Pos = S.Lines.size();
    // With the lines "A=1" and "" the scan stops at 1 and the new key goes between them. A comment
    // also stops it, so the key lands below a closing comment.
    while (Pos > 0 && !S.Lines[Pos - 1].IsKey && TrimBlanks(S.Lines[Pos - 1].Text).isEmpty())
        --Pos;
    S.Lines.insert(S.Lines.begin() + Pos, TLine{true, K, V});
    S.KeyIndex.insert(Folded, int(Pos));
    Changed();
}

void TIniFile::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &Section, const QString &Key, double Value)
{
    // Shortest text that reads back to the same number; C locale.
    WriteString(Section, Key, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

bool TIniFile::DeleteKey(const QString &Section, const QString &Key)
{
    const auto It = FSectionIndex.constFind(Fold(Section));
    if (It == FSectionIndex.constEnd())
        return false;
    TSection &S = FSections[*It];
    const QString Folded = Fold(Key);
    if (!S.KeyIndex.contains(Folded))
        return false;
    // Removes the duplicates as well as the indexed line; otherwise deleting "A=1" would turn a
    // later "A=2" into the value. Lines behind the gap shift, hence the reindexing.
    std::erase_if(S.Lines, [&](const TLine &L) { return L.IsKey && L.Key.toCaseFolded() == Folded; });
    ReindexKeys(S);
    Changed();
    return true;
}

bool TIniFile::EraseSection(const QString &Section)
{
    const auto It = FSectionIndex.constFind(Fold(Section));
    if (It == FSectionIndex.constEnd())
        return false;
    // The section's comments and blank lines go with it.
    FSections.erase(FSections.begin() + *It);
    ReindexSections();
    Changed();
    return true;
}

QStringList TIniFile::ReadSection(const QString &Section) const
{
    QStringList R;
    const TSection *S = FindSection(Section);
    if (!S)
        return R;
    R.reserve(S->KeyIndex.size());
    for (int I = 0; I < int(S->Lines.size()); ++I) {
        const TLine &L = S->Lines[I];
        // Listed at its first occurrence only.
        if (L.IsKey && S->KeyIndex.value(L.Key.toCaseFolded()) == I)
            R.append(L.Key);
    }
    return R;
}

// Unlike ReadSection, lists repeated keys too: "A=1" and "A=2" both appear here, while ReadSection
// names "A" once. Comments and other raw lines are left out of both.
QStringList TIniFile::ReadSectionRaw(const QString &Section) const
{
    QStringList R;
    if (const TSection *S = FindSection(Section))
        for (const TLine &L : S->Lines)
            if (L.IsKey)
                R.append(L.Key + u'=' + L.Text);
    return R;
}

QStringList TIniFile::ReadSections() const
{
    QStringList R;
    R.reserve(qsizetype(FSections.size()));
    for (const TSection &S : FSections)
        R.append(S.Name);
    return R;
}

bool TIniFile::SectionExists(const QString &Section) const
{
    return FindSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const QString &Section, const QString &Key) const
{
    return FindKey(Section, Key) != nullptr;
}

void TIniFile::Changed()
{
    FDirty = true;
    if (!FCacheUpdates)
        UpdateFile();
}

void WriteSettingsFile(const QString &FileName, const QByteArray &Data)
{
    const QString Shown = QDir::toNativeSeparators(FileName);
    const QString Folder = QFileInfo(FileName).absolutePath();
    // The folder has to exist before the file is opened, because the temporary file is created in
    // it. mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(Folder))
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\": cannot create folder \"%2\"")
                                .arg(Shown, QDir::toNativeSeparators(Folder)));
    // QSaveFile writes a temporary file in the same folder and renames it
    // over the target on commit, so a crash never leaves half a file.
    // Unbuffered, so that a full disk fails the write itself: a buffered
    // write that fails only when flushed at commit still has the empty
    // temporary file renamed over the old one.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\": %2").arg(Shown, F.errorString()));
    if (F.write(Data) != Data.size() || F.error() != QFileDevice::NoError) {
        // Taken before cancelWriting, which puts its own error text in place of the real cause.
        // After the cancel the target keeps its old content.
        const QString Reason = F.errorString();
        F.cancelWriting();
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\": %2").arg(Shown, Reason));
    }
    if (!F.commit())
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\": %2").arg(Shown, F.errorString()));
}

void TIniFile::UpdateFile()
{
    WriteSettingsFile(FFileName, GetText().toUtf8());
    // Reached only after a successful write. When the write throws, the object stays dirty and the
    // edit stays in memory, so a later save tries again.
    FDirty = false;
}

void TIniFile::SetCacheUpdates(bool Value)
{
    FCacheUpdates = Value;
    // Turning caching off saves what has piled up; turning it on writes nothing.
    if (!Value && FDirty)
        UpdateFile();
}

// Gives the normal form of the content: no blanks around the '=' of a key, names in their stored
// spelling, and LF after each line including the last.
QString TIniFile::GetText() const
{
    QString R;
    const auto Put = [&R](const TLine &L) {
        if (L.IsKey) {
            R += L.Key;
            R += u'=';
        }
        R += L.Text;
        R += u'\n';
    };
    for (const TLine &L : FPreamble)
        Put(L);
    for (const TSection &S : FSections) {
        R += u'[';
        R += S.Name;
        R += QLatin1String("]\n");
        for (const TLine &L : S.Lines)
            Put(L);
    }
    return R;
}

// Starts from Theirs and applies what Mine changed against Base. Base A=1, B=2 with Mine A=1, B=3
// and Theirs A=5, B=2 gives A=5, B=3. Where both sides changed a key Mine wins, even when its
// change was a deletion. Comments and layout come from Theirs; those of Mine are not carried over.
QString TIniFile::MergeChanges(const QString &Base, const QString &Mine, const QString &Theirs)
{
    // Images of the texts only: caching on and nothing pending at the end,
    // so none of them ever writes its (empty) file name.
    TIniFile B{QString()}, M{QString()}, R{QString()};
    B.Parse(Base);
    M.Parse(Mine);
    R.Parse(Theirs);
    R.FCacheUpdates = true;
    for (const TSection &S : B.FSections) {
        const bool SectionGone = !M.FindSection(S.Name);
        for (const QString &Key : B.ReadSection(S.Name))
            if (!M.FindKey(S.Name, Key))
                R.DeleteKey(S.Name, Key);
        // A section that Mine removed goes only when no keys are left in it, so keys that Theirs
        // added there survive under their header.
        if (SectionGone && R.FindSection(S.Name) && R.ReadSection(S.Name).isEmpty())
            R.EraseSection(S.Name);
    }
    for (const TSection &S : M.FSections)
        for (const QString &Key : M.ReadSection(S.Name)) {
            const QString Value = M.FindKey(S.Name, Key)->Text;
            const TLine *Was = B.FindKey(S.Name, Key);
            // A key that Mine left as it was in Base is skipped, so the value or deletion in
            // Theirs stands.
            if (!Was || Was->Text != Value)
                R.WriteString(S.Name, Key, Value);
        }
    R.FDirty = false;
    return R.GetText();
}

void TIniFile::SetText(const QString &Text)
{
    // Both sides are compared in the form GetText gives, so text that differs only in line ends or
    // in blanks around '=' is parsed but causes no save.
    const QString Before = GetText();
    Parse(Text);
    if (GetText() != Before)
        Changed();
}
