#include "exchange/ContestExportCommon.h"

#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

namespace {
TFileDialogAnswerer FileAnswerer;
const QColor cWarning(Qt::red);
const QColor cSuccess(0, 128, 0);
} // namespace

TFileDialogAnswerer SetContestFileDialogAnswerer(TFileDialogAnswerer answerer)
{
    TFileDialogAnswerer previous = std::move(FileAnswerer);
    FileAnswerer = std::move(answerer);
    return previous;
}

QString RunContestFileDialog(QFileDialog *dialog)
{
    if (FileAnswerer)
        return FileAnswerer(dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

QFileDialog *NewContestSaveDialog(QWidget *parent, const QString &objectName, const QString &filter,
                                  const QString &suffix)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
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

void WriteExportLines(const QString &fileName, const QStringList &lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EHavrikError(QStringLiteral("Cannot create ") + fileName + QStringLiteral(": ") + file.errorString());
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8();
        text += "\r\n";
    }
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
    return label->palette().color(QPalette::WindowText) == cWarning;
}

QString AsciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}
