#pragma once
// What the LoTW and eQSL download windows share: the progress memo, the
// report file name of a request, the date rule and the outcome lines.
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QWidget;

namespace QslDownload {

// The buttons of a download window: download and preferences through
// their handlers, close as cancel; the date-change box into [section]
// ChangeDate.
void ConnectControls(QDialog *window, QPushButton *download, QPushButton *preferences, QPushButton *close,
                     QCheckBox *changeDate, const QString &section, const std::function<void()> &onDownload,
                     const std::function<void()> &onPreferences);
// Clears the memo; then false, with the reason in the memo, for a date
// that is not "YYYY-MM-DD" (focused) or an empty name or password.
bool CheckDateAndAccount(QPlainTextEdit *memo, QLineEdit *dateFrom, const QString &name, const QString &password);
// One line at the end of the memo, the caret and view kept at the end.
void AddLine(QPlainTextEdit *memo, const QString &line);
// folder (below the home folder, made when missing) + local now
// "yyyy-mm-dd_hh-mm-ss" + ".adi".
QString ReportFileName(const QString &folder);
// Yesterday's local date "YYYY-MM-DD".
QString Yesterday();
// The memo lines after the job: the outcome, and the new QSOs when shown.
void AddOutcome(QPlainTextEdit *memo, bool done, const QString &error, bool showNew, const QString &service,
                const QStringList &newQsos);
// Runs job 3 (LoTW) or 7 (eQSL) in the job window with the report file
// and the request address, then the outcome lines; after a success with
// changeDate the date edit and [section] DateFrom become yesterday.
void RunReportJob(QWidget *owner, QPlainTextEdit *memo, QLineEdit *dateFrom, bool changeDate, bool showNew,
                  int importType, const QString &file, const QString &address, const QString &section);
// [Pref] ActPageIdx := the LoTW/eQSL page, then the preferences dialog
// through the hook, or the not-available box while there is none.
void OpenPreferences(QWidget *owner, const std::function<void(QWidget *)> &hook);

} // namespace QslDownload
