// One station of a club log for the load test: the program's instances on the
// configuration folder of XDG_CONFIG_HOME, log 1 of a MariaDB server open, and
// then, as fast as it can, either QSOs saved through the contest window and
// the QSO window (--station), or QSOs of the log edited through the QSO
// window and deleted as the log window does (--editor), or Remove dupes run
// from the log window's menu again and again (--job). What it did goes to
// the --out file as it happens, one line an event (times in ms since the
// epoch):
//   START / END <ms>                            around the saves of a station
//   QSO <call> <serial> <microseconds> <start> <end>   a save that stored the QSO
//   FAIL <call> <serial> <start> <end> <boxes>  a save that did not, and the
//                                               boxes it showed
//   GIVEUP <stored> <attempts>                  a station that ran out of time
//   EDIT <id> / DEL <id>                        an edit or delete that was stored
//   JOB <start> <end>                           one run of the bulk job
//   BOX <ms> <caption>: <text>                  every message box shown
//   ASK <ms> <caption>: <text>                  a question the job asks first
//   COUNT <log window's QSO counter>            (editor, at the end)
//   DONE
// --prepare only makes the common database and log 1 with the journal on.
// Once started, each writes <out>.ready and waits for the file --go names;
// the editor and the job station then work until the file --stop names
// exists. With --type a station types each call key by key into the
// contest window and clicks its Save, as an operator does, and goes on until
// --count QSOs are stored (a QSO whose save fails is given up and the next
// call typed) or --seconds have passed.
#include "app/ProgramInstances.h"
#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

struct TOptions
{
    QString Host, Port, User, Password, Out, Stop, Go;
    int Station = 0;
    int Count = 0;
    int Seconds = 600;
    bool Editor = false;
    bool Prepare = false;
    bool Job = false;
    bool Type = false;
};

void WriteFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(text);
}

template <class T> T *Child(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "no widget %s\n", name);
        std::abort();
    }
    return w;
}

// The ids of up to n QSOs, newest first, read on the main connection.
QList<int> NewestIds(int n)
{
    TSQLTransaction tr;
    tr.SetDatabase(dmData->MainCon);
    TSQLQuery q;
    q.SetDatabase(dmData->MainCon);
    q.SetTransaction(&tr);
    q.SetParseSQL(false);
    q.SetSQL(S("select id_havrik_main from havrik_main order by id_havrik_main desc limit %1").arg(n));
    q.Open();
    QList<int> ids;
    for (; !q.Eof(); q.Next())
        ids << q.Fields(0)->AsInteger();
    q.Close();
    tr.Rollback();
    return ids;
}

// The QSO window in edit mode on one QSO, as the log window puts it there.
bool LoadForEdit(int id)
{
    TSQLQuery *list = dmData->qHAVRIK;
    list->Close();
    if (list->Transaction() && list->Transaction()->Active())
        list->Transaction()->Rollback();
    list->SetSQL(S("select * from view_havrik_main_by_qsodate where id_havrik_main = %1").arg(id));
    list->Open();
    if (list->Eof())
        return false;
    frmNewQSO->ClearForm();
    frmNewQSO->EditMode = true;
    frmNewQSO->LoadQSOForEdit();
    return true;
}

class TStation
{
public:
    explicit TStation(const TOptions &o) : O(o)
    {
        QDir().mkpath(QFileInfo(O.Out).absolutePath());
        Report.setFileName(O.Out);
        if (!Report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        // Every box is written down when it comes; the job's questions are
        // answered yes, every other box with its default button.
        PreviousAnswerer = SetMessageDlgAnswerer([this](const TMessageDlgCall &c) {
            const QString text = c.Caption + S(": ") + QString(c.Text).replace(QRegularExpression(S("[\\r\\n]+")), S(" "));
            // The job's own questions before it starts are not a problem.
            if (O.Job && c.DlgType == mtConfirmation && c.Buttons.testFlag(mbYes)) {
                Line(S("ASK %1 ").arg(Now()) + text);
                return mrYes;
            }
            ++BoxCount;
            Line(S("BOX %1 ").arg(Now()) + text);
            return ModalResultOf(c.DefaultButton);
        });
    }
    ~TStation() { SetMessageDlgAnswerer(PreviousAnswerer); }

    int Run()
    {
        TProgramInstances instances({S("havrik")});
        // In place of the log manager the program installs.
        TfrmNewQSO::RunLogManager = [this](QWidget *, bool fromMenu) {
            if (fromMenu || !dmData->ConnectToMySQL(O.Host, O.Port, O.User, O.Password))
                return TfrmNewQSO::TLogManagerAnswer{QDialog::Rejected, 0, QString()};
            SetConnectionInfo(O.Host, O.Port, O.User, O.Password, QString());
            dmData->PrepareCommonDatabase();
            dmData->OpenLog(1);
            SetConnectionInfoLog(1);
            ConfigIni->WriteString(S("Station"), S("Call"), S("OK1CLB"));
            ConfigIni->WriteString(S("Station"), S("LOC"), S("JO70FD"));
            // An upload is on, so the journal triggers stay after every job;
            // nothing is ever sent (the upload hook is a no-op).
            ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
            if (O.Prepare)
                dmLogUpload->EnableOnlineLogSupport(true);
            return TfrmNewQSO::TLogManagerAnswer{QDialog::Accepted, 1, dmData->GetLogName(1)};
        };
        TfrmNewQSO::StartOnlineLogUpload = [](int, bool) {};
        // The log window is not shown: its reload after an edit is not wanted.
        TdmData::WorkingWindow = [](int) {};
        // Showing the QSO window runs the log manager, as at start-up.
        frmNewQSO->show();
        QCoreApplication::processEvents();
        if (dmData->GetCurrentLogNr() != 1) {
            Line(S("BOX no log open"));
            return Finish(1);
        }
        if (O.Prepare)
            return Finish(0);
        if (!WaitForGo())
            return Finish(1);
        if (O.Job)
            return Job();
        if (O.Editor)
            return Edit();
        return O.Type ? SaveTyped() : Save();
    }

private:
    static qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }
    // Written at once, so the harness can follow and a station that is
    // killed still tells what it did.
    void Line(const QString &text)
    {
        Report.write(text.toUtf8() + '\n');
        Report.flush();
    }

    // All stations start together: ready once started, then wait for go.
    bool WaitForGo()
    {
        WriteFile(O.Out + S(".ready"), QByteArray());
        QDeadlineTimer deadline(300000);
        while (!QFile::exists(O.Go)) {
            if (deadline.hasExpired()) {
                Line(S("BOX no go within 300 s"));
                return false;
            }
            QThread::msleep(5);
        }
        return true;
    }

    int Finish(int rc)
    {
        Line(S("DONE"));
        Report.close();
        return rc;
    }

    // Events run while an operator would look at the screen.
    static void Wait(int ms)
    {
        const QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    void FillTimes(int i)
    {
        Child<QLineEdit>(frmNewQSO, "edtDate")->setText(S("2026-12-27"));
        const QString time = S("%1:%2").arg(i / 60 % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        Child<QLineEdit>(frmNewQSO, "edtStartTime")->setText(time);
        Child<QLineEdit>(frmNewQSO, "edtEndTime")->setText(time);
        Child<QComboBox>(frmNewQSO, "cmbFreq")->setEditText(S("14.025"));
        Child<QComboBox>(frmNewQSO, "cmbMode")->setEditText(S("CW"));
    }

    // The contest window on, serials counted from 001.
    void OpenContest()
    {
        frmContest->show();
        frmContest->activateWindow();
        QCoreApplication::processEvents();
        Child<QCheckBox>(frmContest, "chkSP")->setChecked(true); // search and pounce: no keyer messages
        Child<QCheckBox>(frmContest, "chkNRInc")->setChecked(true);
        Child<QLineEdit>(frmContest, "edtSTX")->setText(S("001"));
    }

    int Save()
    {
        OpenContest();
        QLineEdit *stx = Child<QLineEdit>(frmContest, "edtSTX");
        QLineEdit *callField = Child<QLineEdit>(frmContest, "edtCall");
        QLineEdit *srx = Child<QLineEdit>(frmContest, "edtSRX");
        Line(S("START %1").arg(QDateTime::currentMSecsSinceEpoch()));
        for (int i = 0; i < O.Count; ++i) {
            const QString call = S("S%1X%2").arg(O.Station).arg(i, 4, 36, QLatin1Char('0')).toUpper();
            FillTimes(i);
            // No call lookup: it is not the save, and the QSO-before grid it
            // fills writes the window's settings to disk at each relayout.
            callField->setText(call);
            srx->setText(QString::number(i + 1));
            const QString serial = stx->text();
            QElapsedTimer clock;
            clock.start();
            frmContest->btSaveClick();
            const qint64 us = clock.nsecsElapsed() / 1000;
            frmNewQSO->tmrUploadAll->stop();
            const qint64 end = Now();
            Line(frmNewQSO->LastSaveStored ? S("QSO %1 %2 %3 %4 %5").arg(call, serial).arg(us).arg(end - us / 1000).arg(end)
                                           : S("FAIL %1 %2 %3 %4 0").arg(call, serial).arg(end - us / 1000).arg(end));
        }
        Line(S("END %1").arg(QDateTime::currentMSecsSinceEpoch()));
        return Finish(0);
    }

    // As an operator runs a contest: the call typed key by key (each key
    // runs the dupe check), the report's serial typed, Save clicked; a QSO
    // whose save fails is given up and the next call typed, and the contest
    // window keeps the serial for it.
    int SaveTyped()
    {
        OpenContest();
        QLineEdit *stx = Child<QLineEdit>(frmContest, "edtSTX");
        QLineEdit *callField = Child<QLineEdit>(frmContest, "edtCall");
        QLineEdit *srx = Child<QLineEdit>(frmContest, "edtSRX");
        QPushButton *save = Child<QPushButton>(frmContest, "btSave");
        const QDeadlineTimer giveUp(qint64(O.Seconds) * 1000);
        const int maxAttempts = O.Count + 400;
        int stored = 0, attempt = 0;
        Line(S("START %1").arg(Now()));
        while (stored < O.Count) {
            if (giveUp.hasExpired() || attempt >= maxAttempts) {
                Line(S("GIVEUP %1 %2").arg(stored).arg(attempt));
                break;
            }
            const QString call = S("S%1X%2").arg(O.Station).arg(attempt, 4, 36, QLatin1Char('0')).toUpper();
            ++attempt;
            FillTimes(attempt);
            // What is left of a QSO given up is erased first.
            if (!callField->text().isEmpty())
                callField->clear();
            callField->setFocus();
            QTest::keyClicks(callField, call);
            srx->clear();
            QTest::keyClicks(srx, QString::number(attempt));
            const QString serial = stx->text();
            const int boxesBefore = BoxCount;
            const qint64 start = Now();
            QElapsedTimer clock;
            clock.start();
            save->click();
            const qint64 us = clock.nsecsElapsed() / 1000;
            const qint64 end = Now();
            frmNewQSO->tmrUploadAll->stop();
            if (frmNewQSO->LastSaveStored) {
                ++stored;
                Line(S("QSO %1 %2 %3 %4 %5").arg(call, serial).arg(us).arg(start).arg(end));
            } else {
                Line(S("FAIL %1 %2 %3 %4 %5").arg(call, serial).arg(start).arg(end).arg(BoxCount - boxesBefore));
                Wait(250);
            }
        }
        Line(S("END %1").arg(Now()));
        return Finish(0);
    }

    // Remove dupes from the log window's menu, as a user runs it, again and
    // again beside the saves (with an upload on it asks twice: yes, yes).
    int Job()
    {
        QAction *action = frmMain->findChild<QAction *>(S("acRemoveDupes"));
        if (!action) {
            Line(S("BOX %1 no Remove dupes action").arg(Now()));
            return Finish(1);
        }
        while (!QFile::exists(O.Stop)) {
            const qint64 start = Now();
            action->trigger();
            Line(S("JOB %1 %2").arg(start).arg(Now()));
            Wait(500);
        }
        return Finish(0);
    }

    int Edit()
    {
        int n = 0;
        while (!QFile::exists(O.Stop)) {
            // The harness's own reads fail while the server is away: wait.
            QList<int> ids;
            try {
                ids = NewestIds(40);
            } catch (const std::exception &) {
                Wait(200);
                continue;
            }
            if (ids.isEmpty()) {
                QThread::msleep(10);
                continue;
            }
            const int id = ids[QRandomGenerator::global()->bounded(int(ids.size()))];
            ++n;
            // In turn: an edit that clears the sent marks, a delete, a plain edit.
            if (n % 3 == 2) {
                bool deleted = false;
                RunGuarded(frmMain, [&] {
                    frmMain->DeleteOneQso(id);
                    deleted = true;
                });
                if (deleted)
                    Line(S("DEL %1").arg(id));
                continue;
            }
            bool loaded = false;
            try {
                loaded = LoadForEdit(id);
            } catch (const std::exception &) {
                Wait(200);
            }
            if (!loaded)
                continue;
            Child<QLineEdit>(frmNewQSO, "edtName")->setText(S("Edited %1").arg(n));
            // A changed report also clears the QSO's sent marks.
            if (n % 3 == 1)
                Child<QLineEdit>(frmNewQSO, "edtHisRST")->setText(S("589"));
            frmNewQSO->btnSaveClick();
            frmNewQSO->tmrUploadAll->stop();
            if (frmNewQSO->LastSaveStored)
                Line(S("EDIT %1").arg(id));
            QCoreApplication::processEvents();
        }
        // The stop may come before this station's next try for the server
        // after an outage (every few seconds): its count is read once the
        // log is back, as its operator reads it.
        const QDeadlineTimer back(45000); // within the harness's wait for the editor
        while ((dmData->MainConAway || !dmData->MainCon->Connected()) && !back.hasExpired())
            Wait(50);
        if (dmData->MainConAway || !dmData->MainCon->Connected())
            Line(S("BOX %1 the log was not back 45 s after the stop").arg(Now()));
        RunGuarded(frmMain, [] { frmMain->RefreshCounters(); });
        Line(S("COUNT ") + Child<QLabel>(frmMain, "lblQSOCount")->text());
        return Finish(0);
    }

    TOptions O;
    QFile Report;
    int BoxCount = 0;
    TMessageDlgAnswerer PreviousAnswerer;
};

} // namespace

int main(int argc, char **argv)
{
    QLocale::setDefault(QLocale::c());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    for (const char *name : {"host", "port", "user", "password", "out", "stop", "go", "station", "count", "seconds"})
        p.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), S("value")));
    p.addOption(QCommandLineOption(S("editor")));
    p.addOption(QCommandLineOption(S("prepare")));
    p.addOption(QCommandLineOption(S("job")));
    p.addOption(QCommandLineOption(S("type")));
    p.process(app);
    TOptions o;
    o.Host = p.value(S("host"));
    o.Port = p.value(S("port"));
    o.User = p.value(S("user"));
    o.Password = p.value(S("password"));
    o.Out = p.value(S("out"));
    o.Stop = p.value(S("stop"));
    o.Go = p.value(S("go"));
    o.Station = p.value(S("station")).toInt();
    o.Count = p.value(S("count")).toInt();
    o.Editor = p.isSet(S("editor"));
    o.Prepare = p.isSet(S("prepare"));
    o.Job = p.isSet(S("job"));
    o.Type = p.isSet(S("type"));
    if (p.isSet(S("seconds")))
        o.Seconds = p.value(S("seconds")).toInt();
    // The start-up asks nothing: changelog seen, MariaDB chosen.
    WriteFile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(S("havrik/havrik_login.cfg")),
              "[Login]\nBackend=mysql\n[Changelog]\nVersion=3.4.0_Win\n");
    // The program's console chatter is not wanted here.
    if (!std::freopen("/dev/null", "w", stdout))
        return 2;
    TStation station(o);
    return station.Run();
}
