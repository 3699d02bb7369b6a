/*
 * Keeps one table of settings whose values belong to this computer and applies it in two places.
 * AdoptComputerBoundValues goes through such values found only in a log's text, drops those that
 * need no question, asks the user about the others and records either answer.
 * CopyComputerBoundValues carries the same keys from one local file to another without replacing
 * values already there. Both recognise a key through FindComputerBoundKey.
 */
#include "core/ComputerBoundKeys.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// Refused values, keyed "section/key", in the local file.
const QString cDeclinedSection = QStringLiteral("DeclinedLogSettings");

QString NoDefault() { return QString(); }
QString ImageViewerDefault() { return QStringLiteral("eog"); }
QString XplanetDefault() { return QStandardPaths::findExecutable(QStringLiteral("xplanet")); }
QString RigctldDefault()
{
    return dmUtils ? dmUtils->LocateExternalProgram(QStringLiteral("rigctld")) : QString();
}
QString QrzHostDefault() { return QStringLiteral("https://xmldata.qrz.com"); }
QString QrzcqHostDefault() { return QStringLiteral("https://ssl.qrzcq.com"); }

// A numbered entry needs at least one digit after its base and nothing else: "TRX" takes "TRX1"
// and "trx12", but neither "TRX" nor "TRX1a". Other entries need the whole name to match, so "TRX"
// can stand in the table both ways.
bool SectionMatches(const TComputerBoundKey &entry, const QString &section)
{
    const QLatin1String base(entry.Section);
    if (!entry.Numbered)
        return section.compare(base, Qt::CaseInsensitive) == 0;
    if (section.size() <= base.size() || !section.startsWith(base, Qt::CaseInsensitive))
        return false;
    for (qsizetype i = base.size(); i < section.size(); ++i)
        if (!section.at(i).isDigit())
            return false;
    return true;
}

QString Question(const TComputerBoundKey &entry, const QString &section, const QString &key, const QString &value)
{
    QString what;
    QString them = QStringLiteral("it");
    switch (entry.Kind) {
    case TComputerBoundKind::Program:
        what = QStringLiteral("program");
        break;
    case TComputerBoundKind::Arguments:
        what = QStringLiteral("daemon arguments");
        them = QStringLiteral("them");
        break;
    case TComputerBoundKind::Host:
        what = QStringLiteral("host");
        break;
    case TComputerBoundKind::Port:
        what = QStringLiteral("port");
        break;
    }
    // All five texts go in with one arg call, so a "%1" inside a value from the log is shown as it
    // is and not taken for a place marker.
    return QStringLiteral("This log sets the %1\n\n%2\n\nfor [%3] %4. Use %5 on this computer?")
        .arg(what, value, section, key, them);
}

} // namespace

const std::vector<TComputerBoundKey> &ComputerBoundKeys()
{
    using K = TComputerBoundKind;
    // Built once and never changed, so the entry pointers handed out by FindComputerBoundKey stay
    // valid. The last column holds functions, so a default such as the xplanet path is looked up
    // when asked for.
    static const std::vector<TComputerBoundKey> keys = {
        {"Program", false, "WebBrowser_win", K::Program, NoDefault},
        {"ExtView", false, "txt_win", K::Program, NoDefault},
        {"ExtView", false, "img_win", K::Program, ImageViewerDefault},
        {"xplanet", false, "path_win", K::Program, XplanetDefault},
        {"TRX", false, "RigCtldPath_win", K::Program, RigctldDefault},
        {"TRX", true, "ExtraRigCtldArgs_win", K::Arguments, NoDefault},
        {"ROT", true, "ExtraRotCtldArgs_win", K::Arguments, NoDefault},
        {"Callbook", false, "QRZHost", K::Host, QrzHostDefault},
        {"Callbook", false, "QRZCQHost", K::Host, QrzcqHostDefault},
        {"Callbook", false, "ZorvanHost", K::Host, NoDefault},
        {"Program", false, "Proxy", K::Host, NoDefault},
        {"Program", false, "Port", K::Port, NoDefault},
    };
    return keys;
}

const TComputerBoundKey *FindComputerBoundKey(const QString &section, const QString &key)
{
    for (const TComputerBoundKey &entry : ComputerBoundKeys())
        if (key.compare(QLatin1String(entry.Key), Qt::CaseInsensitive) == 0 && SectionMatches(entry, section))
            return &entry;
    return nullptr;
}

void AdoptComputerBoundValues(TMyIni &ini)
{
    for (const TMyIni::TLogValue &v : ini.LogOnlyComputerBoundValues()) {
        const TComputerBoundKey *entry = FindComputerBoundKey(v.Section, v.Key);
        // A listed section was served from the local file before: the log's
        // value was never in force here.
        if (!entry || ini.IsLocalSection(v.Section))
            continue;
        // Trimming serves only these two tests; the box and the stored texts keep the value as the
        // log has it. A log holding " eog " for img_win raises no question, since that is the
        // default already.
        const QString value = v.Value.trimmed();
        if (value.isEmpty() || value == entry->Default().trimmed())
            continue;
        const QString declinedKey = v.Section + QLatin1Char('/') + v.Key;
        // One refusal is kept per section and key, so refusing a second value replaces the first.
        if (ini.ReadString(cDeclinedSection, declinedKey, QString(), true) == v.Value)
            continue;
        if (MessageDlg(QStringLiteral("Question ..."), Question(*entry, v.Section, v.Key, v.Value), mtConfirmation,
                       mbYesNo, mbNo)
            == mrYes) {
            ini.WriteString(v.Section, v.Key, v.Value);
            ini.DeleteKey(cDeclinedSection, declinedKey, true);
        } else {
            ini.WriteString(cDeclinedSection, declinedKey, v.Value, true);
        }
    }
}

void CopyComputerBoundValues(const QString &fromLocalFile, const QString &toLocalFile)
{
    if (!QFile::exists(fromLocalFile))
        return;
    const TIniFile from(fromLocalFile);
    TIniFile to(toLocalFile);
    to.SetCacheUpdates(true);
    bool changed = false;
    // Walks the sections really present in the source, since the table knows numbered ones only by
    // their base name and could not list TRX1 or TRX2.
    for (const QString &section : from.ReadSections())
        for (const QString &key : from.ReadSection(section))
            if (IsComputerBoundKey(section, key) && !to.ValueExists(section, key)) {
                to.WriteString(section, key, from.ReadString(section, key, QString()));
                changed = true;
            }
    if (changed)
        to.UpdateFile();
}
