// One station of a club log for the load test: the program's instances on the
// configuration folder of XDG_CONFIG_HOME, log 1 of a MariaDB server open, and
// then, as fast as it can, either QSOs saved through the contest window and
// the QSO window (--station), or QSOs of the log edited through the QSO
// window and deleted as the log window does (--editor). What it did goes to
// the --out file, one line an event:
//   START / END <ms since the epoch>     around the saves of a station
//   QSO <call> <serial> <microseconds>   a save that stored the QSO
//   FAIL <call> <serial>                 a save that did not
//   EDIT <id> / DEL <id>                 an edit or delete that was stored
//   BOX <caption>: <text>                every message box shown
//   COUNT <log window's QSO counter>     (editor, at the end)
//   DONE
// --prepare only makes the common database and log 1 with the journal on.
// Once started, each writes <out>.ready and waits for the file --go names;
// the editor then works until the file --stop names exists.
#include "app/ProgramInstances.h"
#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlgRecorder.h"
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
    bool Editor = false;
    bool Prepare = false;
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
    explicit TStation(const TOptions &o) : O(o) {}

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
        return O.Editor ? Edit() : Save();
    }

private:
    void Line(const QString &text) { Lines << text; }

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
        for (const TMessageDlgCall &c : Boxes.Calls())
            Line(S("BOX ") + c.Caption + S(": ") + QString(c.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        Line(S("DONE"));
        WriteFile(O.Out, Lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        return rc;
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

    int Save()
    {
        frmContest->show();
        QCoreApplication::processEvents();
        Child<QCheckBox>(frmContest, "chkSP")->setChecked(true); // search and pounce: no keyer messages
        Child<QCheckBox>(frmContest, "chkNRInc")->setChecked(true);
        QLineEdit *stx = Child<QLineEdit>(frmContest, "edtSTX");
        QLineEdit *callField = Child<QLineEdit>(frmContest, "edtCall");
        QLineEdit *srx = Child<QLineEdit>(frmContest, "edtSRX");
        stx->setText(S("001"));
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
            Line(frmNewQSO->LastSaveStored ? S("QSO %1 %2 %3").arg(call, serial).arg(us)
                                           : S("FAIL %1 %2").arg(call, serial));
        }
        Line(S("END %1").arg(QDateTime::currentMSecsSinceEpoch()));
        return Finish(0);
    }

    int Edit()
    {
        int n = 0;
        while (!QFile::exists(O.Stop)) {
            const QList<int> ids = NewestIds(40);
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
            if (!LoadForEdit(id))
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
        frmMain->RefreshCounters();
        Line(S("COUNT ") + Child<QLabel>(frmMain, "lblQSOCount")->text());
        return Finish(0);
    }

    TOptions O;
    QStringList Lines;
    TMessageDlgRecorder Boxes;
};

} // namespace

int main(int argc, char **argv)
{
    QLocale::setDefault(QLocale::c());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    for (const char *name : {"host", "port", "user", "password", "out", "stop", "go", "station", "count"})
        p.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), S("value")));
    p.addOption(QCommandLineOption(S("editor")));
    p.addOption(QCommandLineOption(S("prepare")));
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
    // The start-up asks nothing: changelog seen, MariaDB chosen.
    WriteFile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(S("havrik/havrik_login.cfg")),
              "[Login]\nBackend=mysql\n[Changelog]\nVersion=3.4.0_Win\n");
    // The program's console chatter is not wanted here.
    if (!std::freopen("/dev/null", "w", stdout))
        return 2;
    TStation station(o);
    return station.Run();
}
