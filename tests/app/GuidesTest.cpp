// The user's guide and the developer's guide stay true to the program: the
// README's menu paths are entries of the real windows' menus, the settings
// it names are keys the code reads, and every folder the architecture guide
// names is there.
#include "app/ProgramInstances.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "tests/app/OpenFirstLog.h"
#include "tests/support/TempConfigDir.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString cSourceDir = QStringLiteral(HAVRIK_SOURCE_DIR);
const QString cArrow = QStringLiteral(" \u2192 ");

QString ReadText(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The `...` spans of a Markdown text, code blocks left out.
QStringList CodeSpans(const QString &text)
{
    QStringList spans;
    static const QRegularExpression span(QStringLiteral("`([^`\\n]+)`"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    ")))
            continue;
        for (auto it = span.globalMatch(line); it.hasNext();)
            spans << it.next().captured(1);
    }
    return spans;
}

// "File → Import → ADIF" for every entry under the menu bar, with the
// accelerator marks taken out.
void CollectPaths(const QList<QAction *> &actions, const QString &prefix, QSet<QString> &paths)
{
    for (QAction *action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString text = action->text().remove(QLatin1Char('&')).trimmed();
        const QString path = prefix.isEmpty() ? text : prefix + cArrow + text;
        paths.insert(path);
        if (action->menu())
            CollectPaths(action->menu()->actions(), path, paths);
    }
}

QSet<QString> MenuPaths(QWidget *window)
{
    QSet<QString> paths;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        CollectPaths(bar->actions(), QString(), paths);
    return paths;
}

// Every line of the program's own code, per file.
QStringList SourceFiles()
{
    QStringList files;
    for (const char *folder : {"app", "contest", "core", "data", "exchange", "logging", "platform", "preferences",
                               "qsl", "spots", "station", "statistics"}) {
        QDirIterator it(cSourceDir + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

// Whether some file reads `key` of `section`: it names both as literals and
// reads settings (a key kept in a named constant is found so too).
bool CodeReadsSetting(const QStringList &sources, const QString &section, const QString &key)
{
    static const QRegularExpression read(QStringLiteral("\\bRead\\w*\\s*\\("));
    const QString sectionLiteral = QLatin1Char('"') + section + QLatin1Char('"');
    const QString keyLiteral = QLatin1Char('"') + key + QLatin1Char('"');
    // "FullPath_win" is read as PlatformKey("FullPath").
    const bool platformKey = key.endsWith(QLatin1String("_win"));
    const QString baseLiteral = QLatin1Char('"') + key.chopped(platformKey ? 4 : 0) + QLatin1Char('"');
    for (const QString &file : sources) {
        const QString text = ReadText(file);
        const bool namesKey = text.contains(keyLiteral, Qt::CaseInsensitive)
                              || (platformKey && text.contains(QLatin1String("PlatformKey"))
                                  && text.contains(baseLiteral, Qt::CaseInsensitive));
        if (namesKey && text.contains(sectionLiteral, Qt::CaseInsensitive) && read.match(text).hasMatch())
            return true;
    }
    return false;
}

TEST(GuidesTest, TheReadmeIsShort)
{
    const QString readme = ReadText(cSourceDir + QStringLiteral("/README.md"));
    ASSERT_FALSE(readme.isEmpty());
    EXPECT_LT(readme.count(QLatin1Char('\n')), 150);
}

TEST(GuidesTest, EveryMenuPathOfTheReadmeIsAnEntryOfThatWindow)
{
    TTempConfigDir config;
    ASSERT_TRUE(WriteSqliteLogin(config));
    ::testing::internal::CaptureStdout();
    auto instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(frmNewQSO, nullptr);
    ASSERT_NE(frmMain, nullptr);
    const QMap<QString, QSet<QString>> windows{{QStringLiteral("QSO window"), MenuPaths(frmNewQSO)},
                                               {QStringLiteral("log window"), MenuPaths(frmMain)}};

    int checked = 0;
    for (const QString &span : CodeSpans(ReadText(cSourceDir + QStringLiteral("/README.md")))) {
        if (!span.contains(cArrow.trimmed()))
            continue;
        const int colon = span.indexOf(QStringLiteral(": "));
        const QString window = colon < 0 ? QString() : span.left(colon);
        ASSERT_TRUE(windows.contains(window)) << "a menu path names no window: " << span.toStdString();
        EXPECT_TRUE(windows[window].contains(span.mid(colon + 2))) << "not in the menus: " << span.toStdString();
        ++checked;
    }
    // The guide's tasks name menu paths; none found means the notation broke.
    EXPECT_GT(checked, 10);

    ::testing::internal::CaptureStdout();
    instances.reset();
    ::testing::internal::GetCapturedStdout();
}

TEST(GuidesTest, EverySettingOfTheReadmeIsOneTheProgramReads)
{
    static const QRegularExpression setting(QStringLiteral("^\\[(\\w+)\\] (\\w+)(=.*)?$"));
    const QStringList sources = SourceFiles();
    ASSERT_FALSE(sources.isEmpty());
    int checked = 0;
    for (const QString &span : CodeSpans(ReadText(cSourceDir + QStringLiteral("/README.md")))) {
        const auto m = setting.match(span);
        if (!m.hasMatch())
            continue;
        EXPECT_TRUE(CodeReadsSetting(sources, m.captured(1), m.captured(2))) << "no code reads " << span.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 5);
    // The check itself tells a read key from an invented one.
    EXPECT_TRUE(CodeReadsSetting(sources, QStringLiteral("Program"), QStringLiteral("RefDataHost")));
    EXPECT_FALSE(CodeReadsSetting(sources, QStringLiteral("Program"), QStringLiteral("RefDataHostX")));
}

TEST(GuidesTest, EveryFolderTheArchitectureGuideNamesExists)
{
    const QString guide = ReadText(cSourceDir + QStringLiteral("/docs/ARCHITECTURE.md"));
    ASSERT_FALSE(guide.isEmpty());
    // Folder names are written `name/` or `name/sub/`.
    static const QRegularExpression folder(QStringLiteral("^[\\w.-]+(/[\\w.-]+)*/$"));
    int checked = 0;
    for (const QString &span : CodeSpans(guide)) {
        if (!folder.match(span).hasMatch())
            continue;
        EXPECT_TRUE(QFileInfo(cSourceDir + QLatin1Char('/') + span).isDir()) << "no folder " << span.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

} // namespace
