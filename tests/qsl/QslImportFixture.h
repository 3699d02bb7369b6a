#pragma once
// The report imports on an open log of either engine: QSOs put in by
// statement, report files written by the test, the job window run modally
// and its boxes answered by script.
#include "core/MyIni.h"
#include "exchange/AdifTag.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "qsl/QslImportThread.h"
#include "qsl/frmImportProgress.h"
#include "tests/data/OpenDataModule.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QProcess>

inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

class TQslImportTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TdmData::RunImportJob = nullptr;
        TdmData::LogOpenHooks = {};
        TOpenDataModuleTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Quiet([&] { Utils->LoadModeConversionFiles(true); });
        // A "show the file?" answered Yes would start the desktop's opener:
        // a named editor, recorded, on a machine with an opener or without.
        ConfigIni->WriteString(S("ExtView"), S("txt_win"), S("/bin/true"));
        Utils->ProgramLauncher = [this](QProcess &process, bool) {
            Launched << (QStringList{process.program()} + process.arguments()).join(u' ');
        };
    }
    void TearDown() override
    {
        TQslImportThread::BeforeMatchBatch = nullptr;
        TOpenDataModuleTest::TearDown();
    }

    // One log QSO; the rest of the columns as the statement leaves them.
    void Qso(const QString &call, const QString &date, const QString &time, const QString &band,
             const QString &mode, const QString &extraColumns = QString(), const QString &extraValues = QString())
    {
        Exec(QStringLiteral("INSERT INTO havrik_main (callsign,qsodate,time_on,band,mode,freq%1) "
                            "VALUES ('%2','%3','%4','%5','%6',14.01%7)")
                 .arg(extraColumns.isEmpty() ? QString() : QLatin1Char(',') + extraColumns, call, date, time, band,
                      mode, extraValues.isEmpty() ? QString() : QLatin1Char(',') + extraValues));
    }
    static QByteArray F(const char *tag, const QByteArray &value)
    {
        return "<" + QByteArray(tag) + ":" + QByteArray::number(value.size()) + ">" + value;
    }
    // A LoTW report record as the service sends it, one field a line.
    static QByteArray LotwRecord(const QByteArray &call, const QByteArray &date, const QByteArray &time,
                                 const QByteArray &band, const QByteArray &mode, const QByteArray &extra = {})
    {
        return F("APP_LoTW_OWNCALL", "OK1RR") + "\n" + F("CALL", call) + "\n" + F("BAND", band) + "\n"
               + F("MODE", mode) + "\n" + F("QSO_DATE", date) + "\n" + F("TIME_ON", time) + "\n"
               + F("QSL_RCVD", "Y") + "\n" + F("QSLRDATE", "20240105") + "\n" + extra + "<eor>\n\n";
    }
    static QByteArray LotwHeader() { return "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n"; }
    QString WriteReport(const QByteArray &text)
    {
        const QString path = Dm->HomeDir + QStringLiteral("report.adi");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    // Runs job 3 or 7 on file in a new job window, as the log window does.
    void RunJob(int job, const QString &file, bool showNew = true)
    {
        Window = std::make_unique<TfrmImportProgress>();
        Window->ImportType = job;
        Window->FileName = file;
        Window->LotwShowNew = showNew;
        Window->EqslShowNew = showNew;
        Quiet([&] { Window->exec(); });
    }
    QString Label(const char *name) const { return Window->findChild<QLabel *>(QLatin1String(name))->text(); }
    std::string Table(const QString &sql) { return Rows(sql).join(u'\n').toStdString(); }
    QByteArray HomeFile(const QString &name) const
    {
        QFile f(Dm->HomeDir + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString TodayAdif() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

    std::unique_ptr<TfrmImportProgress> Window;
    QStringList Launched;
};
