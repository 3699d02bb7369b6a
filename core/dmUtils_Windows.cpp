// Window placement, grid column layouts, fonts and grid colours of the
// windows, kept in the settings store.
#include "core/dmUtils.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/GridColumns.h"
#include "core/MyIni.h"
#include "platform/db/DataSetModel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>

#include <climits>
#include <iterator>
#include <exception>

namespace {

const QString cFonts = QStringLiteral("Fonts");
const QString cDefaultFont = QStringLiteral("default");

// These two colours also serve as marks: ThemeChanged recognises a grid with the green bar by
// finding one of them in its palette. A bar in another colour would not follow a theme change.
const QColor cDarkGreenBar(30, 58, 36);
const QColor cLightGreenBar(235, 255, 231);

// The [Fonts] key of this kind of computer.
QString FontKey(const char *key)
{
    return QLatin1String(key) + QStringLiteral("_win");
}

// Settings of windows go to the per-computer file when the group
// "WindowSize" is kept local.
bool WindowSizeLocal()
{
    // ConfigIni is used unchecked here, so callers test LogOpen first.
    return ConfigIni->IsLocalSection(QStringLiteral("WindowSize"));
}

bool DebugOn(const TdmUtils &utils)
{
    return utils.ConsoleDebugLevel && utils.ConsoleDebugLevel() >= 1;
}

// The settings store belongs to the open log: no log, no persistence.
bool LogOpen(const TdmUtils &utils)
{
    if (!ConfigIni)
        return false;
    // Without a callback for the database name, an existing settings store is enough to count as
    // open.
    return !utils.OpenLogDatabaseName || !utils.OpenLogDatabaseName().isEmpty();
}

// LoadForm uses this to pass over keys that cannot be field names: "QSO_DATE" passes, "2nd" and
// "my field" do not.
bool IsValidIdent(const QString &name)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return ident.match(name).hasMatch();
}

// A window that cannot be resized: a fixed-size dialog.
bool IsFixedDialog(const QWidget *window)
{
    // Any one of three signs is enough: the window flag, equal minimum and maximum sizes, or a
    // layout that fixes the size.
    if (window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint))
        return true;
    if (window->minimumSize() == window->maximumSize())
        return true;
    const QLayout *layout = window->layout();
    return layout && layout->sizeConstraint() == QLayout::SetFixedSize;
}

// Fonts from Windows settings ("Segoe UI 10", "Courier New") are mapped to
// installed families: the family as named when installed, else without a
// trailing size, else the system fixed font for the usual monospaced
// Windows families and the system font for everything else.
// The installed family a system font resolves to ("Sans Serif" is only
// an alias).
QString SystemFamily(QFontDatabase::SystemFont which)
{
    return QFontInfo(QFontDatabase::systemFont(which)).family();
}

// A family the font database calls fixed pitch: the system fixed font when
// it is one (some, such as "Noto Sans Mono", are not reported so), else the
// first installed fixed-pitch family, else the system fixed font anyway.
QString FixedPitchFamily()
{
    const QString system = SystemFamily(QFontDatabase::FixedFont);
    if (QFontDatabase::isFixedPitch(system))
        return system;
    for (const QString &family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isFixedPitch(family))
            return family;
    return system;
}

// The full name is tried before the number is cut off, since a family name may itself end in
// digits. "Courier New 8" is looked up as it stands, then as "Courier New"; if neither is
// installed, the base name is in the monospaced list and FixedPitchFamily decides. An empty name
// or "default" in any case gives the system font.
QString InstalledFamily(const QString &name)
{
    const QString general = SystemFamily(QFontDatabase::GeneralFont);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(cDefaultFont, Qt::CaseInsensitive) == 0)
        return general;
    if (QFontDatabase::hasFamily(trimmed))
        return trimmed;
    static const QRegularExpression trailingSize(QStringLiteral("\\s+\\d+$"));
    QString base = trimmed;
    base.remove(trailingSize);
    if (!base.isEmpty() && QFontDatabase::hasFamily(base))
        return base;
    static const QStringList monospaced = {QStringLiteral("Courier New"), QStringLiteral("Courier"),
                                           QStringLiteral("Consolas"), QStringLiteral("Lucida Console"),
                                           QStringLiteral("Fixedsys"), QStringLiteral("Terminal")};
    if (monospaced.contains(base, Qt::CaseInsensitive))
        return FixedPitchFamily();
    return general;
}

// Size 0 or less: the system size.
QFont WithNameAndSize(QFont font, const QString &name, int size)
{
    font.setFamily(InstalledFamily(name));
    if (size > 0)
        font.setPointSize(size);
    else {
        // A system font whose size is set in pixels reports -1 points; the font then keeps the
        // size it came with.
        const int systemSize = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize();
        if (systemSize > 0)
            font.setPointSize(systemSize);
    }
    return font;
}

// The initial values are the ones in force while the default fonts are chosen: the name "default"
// leads InstalledFamily to the system font, and size 0 leads WithNameAndSize to the system size.
struct TFontSettings
{
    QString Edits = cDefaultFont, Buttons = cDefaultFont, Grids = cDefaultFont, QGrids = cDefaultFont;
    int ESize = 0, BSize = 0, GSize = 0, QSize = 0;
    bool GreenBar = false, SmallRows = false, BoldTitle = false;
};

TFontSettings ReadFontSettings()
{
    TFontSettings s;
    // UseDefault counts as true when the key is missing, so the stored names and sizes are read
    // only after the user has turned it off. The three grid flags below apply in both cases.
    if (!ConfigIni->ReadBool(cFonts, FontKey("UseDefault"), true)) {
        s.Edits = ConfigIni->ReadString(cFonts, FontKey("Edits"), QStringLiteral("Segoe UI 10"));
        s.ESize = ConfigIni->ReadInteger(cFonts, FontKey("eSize"), 10);
        s.Buttons = ConfigIni->ReadString(cFonts, FontKey("Buttons"), QStringLiteral("Segoe UI 10"));
        s.BSize = ConfigIni->ReadInteger(cFonts, FontKey("bSize"), 10);
        s.Grids = ConfigIni->ReadString(cFonts, FontKey("Grids"), QStringLiteral("Courier New 8"));
        s.GSize = ConfigIni->ReadInteger(cFonts, FontKey("gSize"), 8);
        s.QGrids = ConfigIni->ReadString(cFonts, FontKey("QGrids"), QStringLiteral("Segoe UI 10"));
        s.QSize = ConfigIni->ReadInteger(cFonts, FontKey("qSize"), 10);
    }
    s.GreenBar = ConfigIni->ReadBool(cFonts, QStringLiteral("GridGreenBar"), false);
    s.SmallRows = ConfigIni->ReadBool(cFonts, QStringLiteral("GridSmallRows"), false);
    s.BoldTitle = ConfigIni->ReadBool(cFonts, QStringLiteral("GridBoldTitle"), false);
    return s;
}

void SetAlternateColor(QTableView *grid, const QColor &color)
{
    // The palette is copied, changed and set back, which limits the colour to this one grid.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::AlternateBase, color);
    grid->setPalette(palette);
}

// Rows of the given height even when the font's metrics would ask more.
void SetRowHeight(QTableView *grid, int height)
{
    QHeaderView *rows = grid->verticalHeader();
    // The minimum is only lowered here, so a grid that already allows smaller rows keeps its own
    // limit.
    if (rows->minimumSectionSize() > height)
        rows->setMinimumSectionSize(height);
    rows->setDefaultSectionSize(height);
}

void SetTitleBold(QTableView *grid, bool bold)
{
    // The title font starts from the grid's own font, so this has to run after the grid's font has
    // been set, or the title would keep the old family and size.
    QFont title = grid->font();
    title.setBold(bold);
    grid->horizontalHeader()->setFont(title);
}

// Alternation is off, not set to the background colour, so such a grid
// follows a later change of the desktop theme by itself.
void ApplyGridColors(QTableView *grid, bool greenBar, const QColor &greenBarColor)
{
    // Without the green bar the alternate colour is reset to the plain background, which also
    // removes the mark that ThemeChanged looks for.
    SetAlternateColor(grid, greenBar ? greenBarColor : QApplication::palette().color(QPalette::Base));
    grid->setAlternatingRowColors(greenBar);
}

void ApplyDataGridFonts(QTableView *grid, const TFontSettings &s, const QColor &greenBarColor)
{
    grid->setFont(WithNameAndSize(grid->font(), s.QGrids, s.QSize));
    ApplyGridColors(grid, s.GreenBar, greenBarColor);
    // Small rows need a known font size: size 10 gives 18 pixels, while size 0, the system size,
    // stays at 22 like normal rows.
    SetRowHeight(grid, s.SmallRows && s.QSize > 0 ? s.QSize + 8 : 22);
    SetTitleBold(grid, s.BoldTitle);
}

// Qt draws both grid lines or none: with the green bar the row shading
// stands in for the horizontal lines, so the lines are off.
void ApplyStringGridFonts(QTableWidget *grid, const TFontSettings &s, const QColor &greenBarColor)
{
    grid->setFont(WithNameAndSize(grid->font(), s.Grids, s.GSize));
    ApplyGridColors(grid, s.GreenBar, greenBarColor);
    grid->setShowGrid(!s.GreenBar);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With the row shading on, a click selects the whole row; without it, single cells.
    grid->setSelectionBehavior(s.GreenBar ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    int height = 25;
    // Small rows are the font size plus 8, so size 8 gives 16 pixels. When the size is left to the
    // system, 20 is used.
    if (s.SmallRows)
        height = s.GSize > 0 ? s.GSize + 8 : 20;
    SetRowHeight(grid, height);
    SetTitleBold(grid, s.BoldTitle);
}

int Luminance(const QColor &color)
{
    // The weights add up to 1000, so the result stays between 0 and 255. The dark green bar gives
    // (8970 + 34046 + 4104) / 1000 = 47.
    return (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
}

// Distance between two rectangles, 0 when they touch or overlap.
qint64 RectDistance(const QRect &a, const QRect &b)
{
    // Of the two differences at most one is positive, namely the gap on the side where the
    // rectangles are apart. Widening to 64 bits before subtracting keeps far-off coordinates from
    // overflowing an int.
    const qint64 dx = qMax<qint64>(0, qMax<qint64>(qint64(a.left()) - b.right(), qint64(b.left()) - a.right()));
    const qint64 dy = qMax<qint64>(0, qMax<qint64>(qint64(a.top()) - b.bottom(), qint64(b.top()) - a.bottom()));
    // The result is the squared distance, which is enough to find the nearest screen: gaps of 30
    // and 40 give 2500, not 50.
    return dx * dx + dy * dy;
}

// Right and bottom edges first, then left and top: a window larger than
// the work area is aligned to its top-left corner.
QPoint PulledInto(const QRect &window, const QRect &workArea)
{
    int left = window.left();
    int top = window.top();
    // The edge is computed as left plus width because QRect::right() is one less than that. With a
    // work area from 0 to 1920, a window 800 wide at 2500 would end at 3300, so it moves to 1120.
    const qint64 workRight = qint64(workArea.left()) + workArea.width();
    const qint64 workBottom = qint64(workArea.top()) + workArea.height();
    if (workRight < qint64(left) + window.width())
        left = int(workRight - window.width());
    // This has to follow the right-edge step. A window 2000 wide in a 1920 wide area first gets
    // left = -80, and this brings it back to 0, so its left side stays in view.
    if (left < workArea.left())
        left = workArea.left();
    if (workBottom < qint64(top) + window.height())
        top = int(workBottom - window.height());
    if (top < workArea.top())
        top = workArea.top();
    return QPoint(left, top);
}

// Keeps a window reachable: when no screen shows any part of it, it goes
// into the work area of the nearest screen (keepOnScreen) or of the
// primary screen.
void BringOntoScreen(QWidget *window, bool nearest)
{
    const QRect rect = window->geometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // A single shared pixel is enough to leave the window where it is. Full screen areas are
    // compared here, while the move below uses the work area without task bars.
    for (const QScreen *screen : screens)
        if (screen->geometry().intersects(rect))
            return;
    const QScreen *target = QGuiApplication::primaryScreen();
    if (nearest) {
        qint64 best = LLONG_MAX;
        for (const QScreen *screen : screens) {
            const qint64 distance = RectDistance(screen->geometry(), rect);
            // The strict comparison lets the screen listed first win when two are equally near.
            if (distance < best) {
                best = distance;
                target = screen;
            }
        }
    }
    // There may be no primary screen even though the list has entries.
    if (!target)
        target = screens.first();
    // Only the position changes; the window keeps its size even if the target screen is smaller.
    window->setGeometry(QRect(PulledInto(rect, target->availableGeometry()), rect.size()));
}

// Watches the application for a change of the desktop colours.
class TThemeWatcher : public QObject
{
public:
    // The utility object is the parent and deletes the watcher with itself, so the Utils pointer
    // does not outlive its target. Qt drops the event filter when the watcher is destroyed.
    TThemeWatcher(TdmUtils *utils) : QObject(utils), Utils(utils)
    {
        // HookThemeChange searches for this name to see whether a watcher exists, so the two
        // strings have to match.
        setObjectName(QStringLiteral("havrikThemeWatcher"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of every object in the GUI thread.
        // Without this comparison, theme events sent to single widgets would also start a pass
        // over all the grids.
        if (watched == qApp
            && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
            // Exceptions must not leave an event handler, because Qt's event loop does not support
            // them passing through.
            try {
                Utils->ThemeChanged();
            } catch (const std::exception &e) {
                WriteDebugLog(QStringLiteral("ThemeChanged"), QString::fromUtf8(e.what()));
            }
        }
        // False lets the event go on to the application, which still has to update itself.
        return false;
    }

private:
    TdmUtils *Utils;
};

// Writes to the store raise; these operations report nothing, so the
// failure is only noted.
void NoteFailure(const QString &operation, const std::exception &e)
{
    const QString text = operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what());
    ConsoleWriteLine(text);
    WriteDebugLog(QStringLiteral("WindowSize"), text);
}

// The search goes through all levels of child widgets and keeps the views that DataGridModel
// recognises. SaveForm and LoadForm share it and so treat the same set of grids.
QList<QTableView *> DataGridsOf(const QWidget *window)
{
    QList<QTableView *> grids;
    for (QTableView *view : window->findChildren<QTableView *>())
        if (DataGridModel(view))
            grids.append(view);
    return grids;
}

} // namespace

// The object name serves as the section, so a window without a name is not stored.
void TdmUtils::StoreWindowPlacement(QWidget *window) const
{
    if (window)
        StoreWindowPlacementToSection(window, window->objectName());
}

void TdmUtils::StoreWindowPlacementToSection(QWidget *window, const QString &section) const
{
    if (!window || section.isEmpty() || !LogOpen(*this))
        return;
    const QRect rect = window->geometry();
    try {
        const bool local = WindowSizeLocal();
        // A maximized window writes only its flag. Its geometry is that of the full screen, and
        // writing it would overwrite the last normal size and position.
        if (window->isMaximized())
            ConfigIni->WriteBool(section, QStringLiteral("Max"), true, local);
        else {
            ConfigIni->WriteInteger(section, QStringLiteral("Height"), rect.height(), local);
            ConfigIni->WriteInteger(section, QStringLiteral("Width"), rect.width(), local);
            ConfigIni->WriteInteger(section, QStringLiteral("Top"), rect.top(), local);
            ConfigIni->WriteInteger(section, QStringLiteral("Left"), rect.left(), local);
            ConfigIni->WriteBool(section, QStringLiteral("Max"), false, local);
        }
    } catch (const std::exception &e) {
        NoteFailure(QStringLiteral("Saving window position of ") + section, e);
    }
    if (DebugOn(*this)) {
        ConsoleWriteLine(QStringLiteral("Section:") + section);
        ConsoleWriteLine(QStringLiteral("Saving window size a position (%1) (height|width|top|left):%2|%3|%4|%5")
                             .arg(window->objectName())
                             .arg(rect.height())
                             .arg(rect.width())
                             .arg(rect.top())
                             .arg(rect.left()));
    }
}

void TdmUtils::RestoreWindowPlacement(QWidget *window) const
{
    if (window)
        RestoreWindowPlacementFromSection(window, window->objectName(), false);
}

void TdmUtils::RestoreWindowPlacementFromSection(QWidget *window, const QString &section, bool keepOnScreen) const
{
    if (!window || !LogOpen(*this))
        return;
    // Fonts come first and do not depend on the section, so a window without a name still gets
    // them.
    ApplyFontSettings(window);
    if (section.isEmpty())
        return;
    const bool local = WindowSizeLocal();
    if (ConfigIni->ReadBool(section, QStringLiteral("Max"), false, local)) {
        // The flag is added to the present state, so other state bits survive. Stored size and
        // position are not applied in this case.
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    QRect rect = window->geometry();
    // A fixed dialog takes only its position from the store; a stored size from an earlier layout
    // could cut off its contents. For other windows a missing key leaves the current height or
    // width.
    if (!IsFixedDialog(window)) {
        rect.setHeight(ConfigIni->ReadInteger(section, QStringLiteral("Height"), rect.height(), local));
        rect.setWidth(ConfigIni->ReadInteger(section, QStringLiteral("Width"), rect.width(), local));
    }
    // A window that has not been stored yet goes to 20, 20.
    rect.moveTo(ConfigIni->ReadInteger(section, QStringLiteral("Left"), 20, local),
                ConfigIni->ReadInteger(section, QStringLiteral("Top"), 20, local));
    window->setGeometry(rect);
    // A window stored on a screen that is gone would stay out of reach:
    // it always comes back, onto the nearest screen when asked.
    BringOntoScreen(window, keepOnScreen);
}

void TdmUtils::SaveForm(QWidget *window) const
{
    if (!window || !LogOpen(*this))
        return;
    if (DebugOn(*this))
        ConsoleWriteLine(QStringLiteral("SaveForm: ") + window->objectName());
    // The cache mode is remembered because the caller may already have switched it on. Switching
    // it on here collects all deletes and writes for the one SaveToDisk at the end.
    const bool cached = ConfigIni->GetCacheUpdates();
    try {
        ConfigIni->SetCacheUpdates(true);
        const bool local = WindowSizeLocal();
        for (const QTableView *grid : DataGridsOf(window)) {
            const QString section = window->objectName() + u'_' + grid->objectName();
            QStringList keys;
            ConfigIni->ReadSection(section, keys, local);
            // The old keys go first because LoadForm makes a column out of each usable key it
            // finds. A key left over from a column the user has removed would bring that column
            // back.
            for (const QString &key : keys)
                ConfigIni->DeleteKey(section, key, local);
            for (const TGridColumn &column : GridColumnsOf(grid))
                ConfigIni->WriteInteger(section, column.FieldName, column.Width, local);
        }
    } catch (const std::exception &e) {
        NoteFailure(QStringLiteral("SaveForm ") + window->objectName(), e);
    }
    // This is a separate block so that the cache mode is put back and the file written even when
    // saving one of the grids has failed. What was changed up to the failure is then saved as
    // well.
    try {
        ConfigIni->SetCacheUpdates(cached);
        ConfigIni->SaveToDisk();
    } catch (const std::exception &e) {
        NoteFailure(QStringLiteral("SaveForm ") + window->objectName(), e);
    }
}

void TdmUtils::LoadForm(QWidget *window) const
{
    if (!window || !LogOpen(*this))
        return;
    const bool debug = DebugOn(*this);
    if (debug)
        ConsoleWriteLine(QStringLiteral("LoadForm: ") + window->objectName());
    const bool local = WindowSizeLocal();
    for (QTableView *grid : DataGridsOf(window)) {
        // The section name has to be built exactly as in SaveForm: window name, underscore, grid
        // name.
        const QString section = window->objectName() + u'_' + grid->objectName();
        QStringList keys;
        ConfigIni->ReadSection(section, keys, local);
        if (debug)
            ConsoleWriteLine(QStringLiteral("\tLoadForm %1: %2 columns before, keys='%3'")
                                 .arg(section)
                                 .arg(GridColumnsOf(grid).size())
                                 .arg(keys.join(u',')));
        if (keys.isEmpty())
            return; // this grid and the later ones keep their designed columns
        TGridColumns columns;
        // The columns are passed on in the order in which the section lists its keys, each key
        // being the field name and its value the width. 100 is the width to fall back on.
        for (const QString &key : keys)
            if (IsValidIdent(key))
                columns.push_back({key, ConfigIni->ReadInteger(section, key, 100, local)});
        ApplyGridColumns(grid, columns);
    }
}

void TdmUtils::ApplyFontSettings(QWidget *window) const
{
    if (!window || !LogOpen(*this))
        return;
    const TFontSettings s = ReadFontSettings();
    const QColor greenBar = GetGreenBarColor();
    if (window->objectName() == QStringLiteral("frmNewQSO")) {
        // The shortcut hints fit only next to a small font. Size 10 shows them and 12 does not;
        // size 0, the system size, counts as small.
        const bool small = s.BSize <= 10;
        if (auto *save = window->findChild<QAbstractButton *>(QStringLiteral("btnSave")))
            save->setText(small ? QStringLiteral("Save QSO [enter]") : QStringLiteral("Save QSO"));
        if (auto *quit = window->findChild<QAbstractButton *>(QStringLiteral("btnCancel")))
            quit->setText(small ? QStringLiteral("Quit [CTRL+Q]") : QStringLiteral("Quit"));
    }
    // The order of the tests matters where classes derive from each other: QTableWidget is also a
    // QTableView, so it has to be asked for first. The search covers all levels, so the line edit
    // inside an editable combo box is treated too.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)) {
            w->setFont(WithNameAndSize(w->font(), s.Edits, s.ESize));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // These two labels keep the font they were designed with.
            if (label->objectName() == QStringLiteral("lblFreq")
                || label->objectName() == QStringLiteral("lblAzimuth"))
                continue;
            // Labels take only the family from the button setting and keep their own size; bold,
            // italic and the line styles are cleared.
            QFont font = label->font();
            font.setFamily(InstalledFamily(s.Buttons));
            font.setBold(false);
            font.setItalic(false);
            font.setUnderline(false);
            font.setStrikeOut(false);
            label->setFont(font);
        } else if (qobject_cast<QGroupBox *>(w) || qobject_cast<QAbstractButton *>(w)) {
            w->setFont(WithNameAndSize(w->font(), s.Buttons, s.BSize));
        } else if (auto *stringGrid = qobject_cast<QTableWidget *>(w)) {
            // The name is tested inside the branch, not in its condition. Otherwise this grid
            // would fall through to the QTableView test below.
            if (stringGrid->objectName() != QStringLiteral("sgMonitor"))
                ApplyStringGridFonts(stringGrid, s, greenBar);
        } else if (auto *view = qobject_cast<QTableView *>(w)) {
            // Table views without a data grid model are left as they are.
            if (DataGridModel(view))
                ApplyDataGridFonts(view, s, greenBar);
        }
    }
}

TdmUtils::TColumnVisibleArray TdmUtils::LoadColumnVisibility() const
{
    struct TColumnDef
    {
        // The field name goes into the result, the key is what the settings store uses, and the
        // two often differ: LOC is stored under "Locator". Visible is the value for a missing key.
        // Changing a key makes a user's stored choice fall back to that default.
        const char *FieldName;
        const char *Key;
        bool Visible;
    };
    // The order of this table is the order of the columns in the result.
    static const TColumnDef defs[] = {
        {"QSODATE", "Date", true},
        {"TIME_ON", "time_on", true},
        {"TIME_OFF", "time_off", false},
        {"CALLSIGN", "CallSign", true},
        {"MODE", "Mode", true},
        {"FREQ", "Freq", true},
        {"RST_S", "RST_S", true},
        {"RST_R", "RST_R", true},
        {"NAME", "Name", true},
        {"QTH", "QTH", true},
        {"QSL_S", "QSL_S", true},
        {"QSL_R", "QSL_R", true},
        {"QSL_VIA", "QSL_VIA", false},
        {"LOC", "Locator", false},
        {"MY_LOC", "MyLoc", false},
        {"IOTA", "IOTA", false},
        {"AWARD", "Award", false},
        {"COUNTY", "County", false},
        {"PWR", "Power", false},
        {"DXCC_REF", "DXCC", false},
        {"REMARKS", "Remarks", false},
        {"WAZ", "WAZ", false},
        {"ITU", "ITU", false},
        {"STATE", "State", false},
        {"LOTW_QSLSDATE", "LoTWQSLSDate", false},
        {"LOTW_QSLRDATE", "LoTWQSLRDate", false},
        {"LOTW_QSLS", "LoTWQSLS", false},
        {"LOTW_QSLR", "LOTWQSLR", false},
        {"CONT", "Cont", false},
        {"QSLS_DATE", "QSLSDate", false},
        {"QSLR_DATE", "QSLRDate", false},
        {"EQSL_QSL_SENT", "eQSLQSLS", false},
        {"EQSL_QSLSDATE", "eQSLQSLSDate", false},
        {"EQSL_QSL_RCVD", "eQSLQSLR", false},
        {"EQSL_QSLRDATE", "eQSLQSLRDate", false},
        {"QSLR", "QSLRAll", false},
        {"COUNTRY", "Country", false},
        {"PROP_MODE", "Propagation", false},
        {"RXFREQ", "RXFreq", false},
        {"SATELLITE", "SatelliteName", false},
        {"SRX", "SRX", false},
        {"STX", "STX", false},
        {"SRX_STRING", "ContMsgRcvd", false},
        {"STX_STRING", "ContMsgSent", false},
        {"CONTESTNAME", "ContestName", false},
        {"DOK", "DarcDok", false},
        {"OPERATOR", "Operator", false},
    };
    // Without an open log the defaults are returned, so the caller gets the full list either way.
    const bool read = LogOpen(*this);
    TColumnVisibleArray columns;
    columns.reserve(std::size(defs));
    for (const TColumnDef &def : defs) {
        const bool visible =
            read ? ConfigIni->ReadBool(QStringLiteral("Columns"), QLatin1String(def.Key), def.Visible) : def.Visible;
        columns.push_back({QLatin1String(def.FieldName), visible, false});
    }
    return columns;
}

bool TdmUtils::IsDarkTheme() const
{
    const QPalette palette = QApplication::palette();
    // Dark means that the text is brighter than its background. White text at 255 on a background
    // of RGB 30, 30, 30, which gives 30, counts as dark; equal values count as light.
    return Luminance(palette.color(QPalette::Text)) > Luminance(palette.color(QPalette::Base));
}

QColor TdmUtils::GetGreenBarColor() const
{
    return IsDarkTheme() ? cDarkGreenBar : cLightGreenBar;
}

// Replaces one green bar colour with the other after the desktop has changed. Grids without the
// bar need nothing, because their alternation is off.
void TdmUtils::ThemeChanged() const
{
    const QColor greenBar = GetGreenBarColor();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // findChildren does not include the window itself, so a grid that is its own top-level
        // window is added separately.
        QList<QTableView *> grids = top->findChildren<QTableView *>();
        if (auto *self = qobject_cast<QTableView *>(top))
            grids.prepend(self);
        for (QTableView *grid : grids) {
            if (!DataGridModel(grid) && !qobject_cast<QTableWidget *>(grid))
                continue;
            const QColor current = grid->palette().color(QPalette::AlternateBase);
            // Both colours are accepted because the grid may have been coloured under either
            // theme, and repeating the change does no harm.
            if (current == cDarkGreenBar || current == cLightGreenBar)
                SetAlternateColor(grid, greenBar);
        }
    }
}

void TdmUtils::HookThemeChange()
{
    // A second call finds the existing watcher by name and does nothing; a second filter would
    // make each theme change run twice. Without an application object there is nothing to hook.
    if (!qApp || findChild<QObject *>(QStringLiteral("havrikThemeWatcher"), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new TThemeWatcher(this));
}
