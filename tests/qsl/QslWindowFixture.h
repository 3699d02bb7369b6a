// The program with an SQLite (or MariaDB) log open, for the QSL windows:
// QSOs to insert, a fake tqsl, a home folder of the test's own and a catcher
// for modal windows.
#pragma once

#include "tests/logging/QsoWindowFixture.h"
#include "tests/qsl/PumpUntil.h"

#include "core/dmUtils.h"
#include "data/dmSqlQsl.h"
#include "platform/db/SQLQuery.h"
#include "qsl/dmLogUpload.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

class TQslWindowTest : public TQsoWindowTest
{
protected:
    static QString S(const char *text) { return QString::fromUtf8(text); }
    static QString Today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        dmUtils->UrlOpener = [this](const QUrl &url) { Urls << url.toString(); };
        // A "show the file?" answered Yes starts a named editor that opens
        // nothing, on a machine with a desktop opener or without; the fake
        // tqsl of these tests still runs through the real launcher.
        ConfigIni->WriteString(S("ExtView"), S("txt_win"), S("/bin/true"));
    }
    void TearDown() override
    {
        if (dmUtils)
            dmUtils->UrlOpener = nullptr;
        TQsoWindowTest::TearDown();
    }

    // One QSO; the id it got.
    int AddQso(const QString &call, const QString &extraColumns = {}, const QString &extraValues = {})
    {
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, band")
             + (extraColumns.isEmpty() ? QString() : S(", ") + extraColumns)
             + S(") VALUES ('2026-11-02', '10:00', '10:05', '") + call + S("', 14.025, 'CW', '599', '579', '20M'")
             + (extraValues.isEmpty() ? QString() : S(", ") + extraValues) + S(")"));
        return Rows(S("select max(id_havrik_main) from havrik_main")).value(0).toInt();
    }
    // Many QSOs in one statement, none sent anywhere yet.
    void AddQsos(int n)
    {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << S("('2026-10-01', '10:00', '10:01', 'DL%1AA', 14.025, 'CW', '599', '599', '20M')").arg(i);
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, band) VALUES ")
             + rows.join(QLatin1Char(',')));
    }
    QString Value(const QString &columns, int id)
    {
        return Rows(S("select ") + columns + S(" from havrik_main where id_havrik_main = %1").arg(id)).value(0);
    }
    // The log window's list on one QSO.
    void SelectQso(int id)
    {
        TSQLQuery *list = dmData->qHAVRIK;
        list->Close();
        list->SetSQL(S("select * from havrik_main where id_havrik_main = %1").arg(id));
        list->Open();
    }
    void EnableJournal()
    {
        ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
        ::testing::internal::CaptureStdout();
        dmLogUpload->EnableOnlineLogSupport(true);
        ::testing::internal::GetCapturedStdout();
    }
    int JournalRows() { return Rows(S("select count(*) from log_changes where cmd <> 'ALLDONE'")).value(0).toInt(); }

    // Runs action; every modal dialog that shows meanwhile is described by
    // probe, then rejected; one the probe gives no text is left alone.
    static QStringList CatchModals(const std::function<void()> &action, const std::function<QString(QDialog *)> &probe)
    {
        QStringList seen;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                const QString text = probe(d);
                if (!text.isEmpty()) {
                    seen << text;
                    d->reject();
                }
            }
        });
        timer.start();
        action();
        timer.stop();
        return seen;
    }

    static QStringList StatLines(QWidget *window)
    {
        return window->findChild<QPlainTextEdit *>(QStringLiteral("mStat"))->toPlainText().split(QLatin1Char('\n'));
    }
    static void Click(QWidget *window, const char *name)
    {
        window->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }

    QString Home() const { return dmData->HomeDir; }
    QStringList Urls;
};
