/*
 * Holds the steps the contest exports have in common: choosing and confirming a target, writing
 * the lines, and reporting the outcome in a label or a box. The dialog base class ties FormShow
 * and FormClose to Qt's showEvent and done, and its busy flag keeps the window open during an
 * export. The colour of a result label doubles as its state: ShowResultLine sets it and
 * IsWarningLine reads it back.
 */
#include "exchange/ContestExportCommon.h"

#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QShowEvent>

namespace {
const QColor cWarning(Qt::red);
const QColor cSuccess(0, 128, 0);
} // namespace

QFileDialog *NewContestSaveDialog(QWidget *parent, const QString &objectName, const QString &filter,
                                  const QString &suffix)
{
    QFileDialog *dialog = NewSaveDialog(parent, filter, suffix);
    dialog->setObjectName(objectName);
    return dialog;
}

QString ExportStartFolder(const QString &fileName)
{
    if (fileName.isEmpty())
        return dmData ? dmData->UserHomeDir : QString();
    return QFileInfo(fileName).path();
}

bool ConfirmExportTarget(const QString &fileName, QWidget *owner)
{
    // A name of blanks only skips this question and is refused below. No is the default button,
    // and any answer but Yes stops the export.
    if (!fileName.trimmed().isEmpty() && QFileInfo(fileName).isFile()) {
        if (MessageDlg(QStringLiteral("Question ..."), QStringLiteral("File already exists,overwrite it?"),
                       mtConfirmation, mbYesNo, mbNo, owner) != mrYes)
            return false;
    }
    if (fileName.trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You must choose file to export!"), mtError, mbOK,
                   owner);
        return false;
    }
    return true;
}

void ShowExportError(const QString &failure, QWidget *owner)
{
    MessageDlg(QStringLiteral("Error ..."), QStringLiteral("An error occurred during export:\r\n") + failure, mtError,
               mbOK, owner);
}

QString OneLineField(QString text)
{
    // The pair goes first, so "a\r\nb" gives "a b"; the loop alone would leave two blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return text;
}

void WriteExportLines(const QString &fileName, const QStringList &lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EHavrikError(QStringLiteral("Cannot create ") + fileName + QStringLiteral(": ") + file.errorString());
    QByteArray text;
    for (const QString &line : lines) {
        text += OneLineField(line).toUtf8();
        text += "\r\n";
    }
    // commit runs only after a complete write. When either fails, the exception leaves the
    // QSaveFile uncommitted, its temporary file is dropped and an existing target keeps its
    // content.
    if (file.write(text) != text.size() || !file.commit())
        throw EHavrikError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString());
}

void ShowResultLine(QLabel *label, const QString &text, bool warning)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, warning ? cWarning : cSuccess);
    label->setPalette(palette);
    label->setText(text);
    label->setVisible(true);
}

bool IsWarningLine(const QLabel *label)
{
    // This compares with the very colour ShowResultLine sets, so a label coloured red by other
    // means counts as a warning too.
    return label->palette().color(QPalette::WindowText) == cWarning;
}

QString AsciiUpper(const QString &text)
{
    QString out = text;
    // QString::toUpper would also change letters beyond ASCII; here "dé1x" becomes "Dé1X".
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

void TContestExportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. FormShow skips them, so it does not run again over what the user has entered.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TContestExportDialog::done(int result)
{
    // accept, reject and the title bar's close button all end up in done, so this one test holds
    // the window open while a TBusy lives.
    if (FBusy)
        return;
    // If FormClose itself closes the window, done is entered again; the flag then skips a second
    // FormClose and goes straight to QDialog::done.
    if (!FClosing) {
        FClosing = true;
        RunGuarded(this, [this] { FormClose(); });
        FClosing = false;
    }
    QDialog::done(result);
}
