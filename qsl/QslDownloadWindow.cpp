/*
 * Serves two download dialogs that ask LoTW or eQSL for confirmations: it wires their buttons,
 * checks the input, names the report file, runs the import as a modal job and writes the result.
 * The memo is the shared channel: refused input and the outcome both reach it through AddLine.
 * Choices that outlive the dialog go through ConfigIni. The import type decides which set of the
 * job window's fields is filled and read back.
 */
#include "qsl/QslDownloadWindow.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/frmImportProgress.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

namespace QslDownload {

void ConnectControls(QDialog *window, QPushButton *download, QPushButton *preferences, QPushButton *close,
                     QCheckBox *changeDate, const QString &section, const std::function<void()> &onDownload,
                     const std::function<void()> &onPreferences)
{
    // The lambda holds its own copy of the handler, and window is the connection's context, so
    // nothing is called once the window is gone.
    QObject::connect(download, &QPushButton::clicked, window, [window, onDownload] { RunGuarded(window, onDownload); });
    QObject::connect(preferences, &QPushButton::clicked, window,
                     [window, onPreferences] { RunGuarded(window, onPreferences); });
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
    QObject::connect(changeDate, &QCheckBox::toggled, window, [section](bool on) {
        ConfigIni->WriteBool(section, QStringLiteral("ChangeDate"), on);
    });
}

bool CheckDateAndAccount(QPlainTextEdit *memo, QLineEdit *dateFrom, const QString &name, const QString &password)
{
    memo->clear();
    // Lets the emptied memo be painted before the checks go on; other waiting events are handled
    // here too.
    QCoreApplication::processEvents();
    if (!dmUtils->IsDateValid(dateFrom->text())) {
        AddLine(memo, QStringLiteral("Please insert correct date (YYYY-MM-DD)!"));
        dateFrom->setFocus();
        return false;
    }
    if (name.isEmpty() || password.isEmpty()) {
        AddLine(memo, QStringLiteral("User name or password is not set!"));
        return false;
    }
    return true;
}

void AddLine(QPlainTextEdit *memo, const QString &line)
{
    memo->appendPlainText(line);
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}

QString ReportFileName(const QString &folder)
{
    // Nothing is put between the parts, so folder must end with a separator: "lotw/" gives
    // "lotw/2024-05-01_13-07-09.adi" below the home folder. Two calls within one second give the
    // same name.
    const QString dir = dmData->HomeDir + folder;
    QDir().mkpath(dir);
    return dir + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".adi");
}

QString Yesterday()
{
    return dmUtils->IsoDateText(QDate::currentDate().addDays(-1));
}

void AddOutcome(QPlainTextEdit *memo, bool done, const QString &error, bool showNew, const QString &service,
                const QStringList &newQsos)
{
    if (!done) {
        AddLine(memo, QStringLiteral("Download/import was not successful."));
        if (!error.isEmpty())
            AddLine(memo, error);
        return;
    }
    AddLine(memo, QStringLiteral("Import complete ..."));
    if (!showNew)
        return;
    AddLine(memo, QString());
    AddLine(memo, QStringLiteral("New QSOs confirmed by ") + service + QLatin1Char(':'));
    for (const QString &line : newQsos)
        AddLine(memo, line);
    AddLine(memo, QStringLiteral("-----------------------------"));
    AddLine(memo, QStringLiteral("Total: ") + QString::number(newQsos.size()) + QStringLiteral(" new QSOs"));
}

void RunReportJob(QWidget *owner, QPlainTextEdit *memo, QLineEdit *dateFrom, bool changeDate, bool showNew,
                  int importType, const QString &file, const QString &address, const QString &section)
{
    // Every type other than 3 takes the eQSL fields.
    const bool lotw = importType == 3;
    bool done = false;
    QString error;
    QStringList newQsos;
    {
        TfrmImportProgress job(owner);
        job.FileName = file;
        job.ImportType = importType;
        (lotw ? job.LotwReportUrl : job.EqslInboxUrl) = address;
        (lotw ? job.LotwShowNew : job.EqslShowNew) = showNew;
        job.exec();
        // Copied out while the job window still exists; it is destroyed at the end of this block,
        // before the memo is written.
        done = lotw ? job.LotwDone : job.EqslDone;
        error = lotw ? job.LotwError : job.EqslError;
        if (done)
            newQsos = lotw ? job.LotwNewQsos : job.EqslNewQsos;
    }
    // After a failure the old date stays, so the next request covers the same days again.
    // Yesterday is taken once, so edit and setting agree even around midnight.
    if (done && changeDate) {
        const QString yesterday = Yesterday();
        dateFrom->setText(yesterday);
        ConfigIni->WriteString(section, QStringLiteral("DateFrom"), yesterday);
    }
    AddOutcome(memo, done, error, showNew, lotw ? QStringLiteral("LoTW") : QStringLiteral("eQSL"), newQsos);
}

void OpenPreferences(QWidget *owner, const std::function<void(QWidget *)> &hook)
{
    // The LoTW/eQSL page of the preferences dialog.
    ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 18);
    // Calling an empty std::function would throw, hence the test.
    if (hook)
        hook(owner);
    else
        ShowNotAvailable(QStringLiteral("Preferences"), owner);
}

} // namespace QslDownload
