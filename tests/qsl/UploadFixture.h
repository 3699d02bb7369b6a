/*
 * Runs the upload window from the journal to the wire and back. A test adds QSOs with InsertQso,
 * sets the fakes' replies with Script and calls Run, which starts an upload and pumps events until
 * the window is idle. Meanwhile the fakes' handlers fetch their replies through Answer on threads
 * of their own, so the scripts and the login count are guarded by Lock. Afterwards the test reads
 * the window's lines, the collected console text, the datagrams and the recorded requests, whose
 * forms FormParts takes apart.
 */
#pragma once
// A log on the parameter's engine with the change triggers on, the upload
// status window, fakes of Zorvan (HTTPS), Club Log and HRDLog on
// 127.0.0.1 that record every request, and a UDP receiver; the run's
// pauses are off.
#include "data/dmSqlUpload.h"
#include "logging/dmSatellite.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "qsl/frmLogUploadStatus.h"
#include "tests/data/OpenDataModule.h"
#include "tests/qsl/PumpUntil.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/spots/MemoTexts.h"
#include "tests/support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

// One part of a multipart form.
struct TFormPart
{
    QString Name;
    QString Value;
};

// The parts of a multipart request, in order; Boundary gets the boundary.
inline QList<TFormPart> FormParts(const TLocalHttpServer::TRequest &r, QString *Boundary = nullptr)
{
    const QByteArray type = r.Header("Content-Type");
    // The 9 is the length of "boundary="; all that follows it is taken as the boundary.
    const QByteArray b = type.mid(type.indexOf("boundary=") + 9);
    if (Boundary)
        *Boundary = QString::fromUtf8(b);
    QList<TFormPart> parts;
    const QByteArray &rest = r.body;
    const QByteArray sep = "--" + b;
    qsizetype at = rest.indexOf(sep);
    while (at >= 0) {
        const qsizetype start = at + sep.size();
        // Two dashes right after the boundary mark the end of the form.
        if (rest.mid(start, 2) == "--")
            break;
        const qsizetype next = rest.indexOf(sep, start);
        // Skips the line break after the boundary. With boundary B, a head of one character and
        // the value v, start is 3 and next is 13, so the piece has 8 bytes: the head, the blank
        // line's four, v and a line break.
        const QByteArray piece = rest.mid(start + 2, (next < 0 ? rest.size() : next) - start - 2);
        const qsizetype headEnd = piece.indexOf("\r\n\r\n");
        const QString head = QString::fromUtf8(piece.left(headEnd));
        // The match is greedy and runs to the last quote of the line, so a doubled quote within a
        // name stays in it, still doubled.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("name=\"(.*)\"")).match(head);
        QByteArray value = piece.mid(headEnd + 4);
        // The line break before the next boundary belongs to the boundary; a value that ends in a
        // line break of its own keeps that one.
        value.chop(2);
        parts.append({m.captured(1), QString::fromUtf8(value)});
        at = next;
    }
    return parts;
}

inline QString PartValue(const QList<TFormPart> &parts, const QString &name)
{
    for (const TFormPart &p : parts)
        if (p.Name == name)
            return p.Value;
    // Differs from an empty text, so a part that is absent can't pass for one that was sent empty.
    return QStringLiteral("<missing>");
}

inline QStringList PartNames(const QList<TFormPart> &parts)
{
    // Order and duplicates are kept, so a test can compare the exact sequence of fields.
    QStringList names;
    for (const TFormPart &p : parts)
        names << p.Name;
    return names;
}

class TUploadRunTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // The base class may fail or skip; nothing of this fixture exists then, and TearDown
        // allows for a missing Window.
        if (HasFatalFailure() || IsSkipped())
            return;
        THttpClient::SetTestCaFile(Certs.CaFile());
        Zorvan.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
        Window = std::make_unique<TfrmLogUploadStatus>();
        // A plain pointer for the code that reaches the window through the global; Window stays
        // the owner.
        frmLogUploadStatus = Window.get();
        TfrmLogUploadStatus::RowPauseMs = 0;
        TfrmLogUploadStatus::EndPauseMs = 0;
        Upload->RequestTimeoutMs = 10000;
        Upload->SatMode = &TdmSatellite::GetSatMode;
        // Bound before the settings are written, because UdAddress below needs the port the system
        // picked.
        ASSERT_TRUE(Udp.bind(QHostAddress::LocalHost, 0));

        const QString s = QStringLiteral("OnlineLog");
        for (const char *key : {"ZoUP", "ClUP", "HrUP", "UdUP"})
            ConfigIni->WriteBool(s, QLatin1String(key), true);
        ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), Zorvan.BaseUrl());
        ConfigIni->WriteString(s, QStringLiteral("ZoUserName"), QStringLiteral("QX1OWN"));
        ConfigIni->WriteString(s, QStringLiteral("ZoPasswd"), ProtectText(ZoPassword));
        ConfigIni->WriteString(s, QStringLiteral("ClUrl"), Web.BaseUrl() + QStringLiteral("/realtime.php"));
        ConfigIni->WriteString(s, QStringLiteral("ClUrlDel"), Web.BaseUrl() + QStringLiteral("/delete.php"));
        ConfigIni->WriteString(s, QStringLiteral("ClEmail"), QStringLiteral("own@example.org"));
        ConfigIni->WriteString(s, QStringLiteral("ClUserName"), QStringLiteral("QX1OWN"));
        ConfigIni->WriteString(s, QStringLiteral("ClPasswd"), ProtectText(ClPassword));
        ConfigIni->WriteString(s, QStringLiteral("ClApiKey"), ProtectText(ApiKey));
        ConfigIni->WriteString(s, QStringLiteral("HrUrl"), Web.BaseUrl() + QStringLiteral("/NewEntry.aspx"));
        ConfigIni->WriteString(s, QStringLiteral("HrUserName"), QStringLiteral("QX1OWN"));
        ConfigIni->WriteString(s, QStringLiteral("HrCode"), ProtectText(HrCode));
        ConfigIni->WriteString(s, QStringLiteral("UdAddress"), QStringLiteral("127.0.0.1:") + QString::number(Udp.localPort()));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("QX1OWN"));

        Web.Route("POST", "/realtime.php", [this](const auto &) { return Answer(ClubLogInsert); });
        Web.Route("POST", "/delete.php", [this](const auto &) { return Answer(ClubLogDelete); });
        Web.Route("POST", "/NewEntry.aspx", [this](const auto &) {
            // Held: the answer waits for the window's stop request.
            if (HoldHrdLog)
                WaitUntil([this] { return Window->StopRequested.load(); });
            return Answer(HrdLog);
        });
        Zorvan.Route("POST", "/api/v2/login", [this](const auto &) {
            // Logins is a plain int, so the lock covers the increment. The number at the token's
            // end tells which login a request relied on.
            std::lock_guard<std::mutex> lock(Lock);
            return TLocalHttpServer::TResponse{200, {}, "{\"token\":\"" + Token + QByteArray::number(++Logins) + "\"}"};
        });
        Zorvan.Route("", "/api/v2/log/qso", [this](const TLocalHttpServer::TRequest &r) {
            // One route serves both directions: DELETE takes the delete script, and other methods
            // take the insert script.
            return Answer(r.method == "DELETE" ? ZorvanDelete : ZorvanInsert);
        });
        Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    }
    void TearDown() override
    {
        // The window goes before the log is closed by the base class, and the global is cleared
        // after it so that it doesn't point at a dead window.
        if (Window)
            Quiet([&] { Window.reset(); });
        frmLogUploadStatus = nullptr;
        THttpClient::SetTestCaFile(QString());
        TOpenDataModuleTest::TearDown();
    }

    // A scripted answer: the first ones in turn, the last one for ever.
    struct TScript
    {
        QList<TLocalHttpServer::TResponse> Answers;
        // Counts answers given, and runs on past the end of the list.
        int Used = 0;
    };
    TLocalHttpServer::TResponse Answer(TScript &script)
    {
        std::lock_guard<std::mutex> lock(Lock);
        // A service without a script answers 200 with an empty body.
        if (script.Answers.isEmpty())
            return {200, {}, ""};
        // With answers A and B, Used is 0, 1, 2, and the index is 0, 1, 1: A, B, and then B again.
        return script.Answers.at(qMin<int>(script.Used++, int(script.Answers.size()) - 1));
    }
    void Script(TScript &script, QList<TLocalHttpServer::TResponse> answers)
    {
        std::lock_guard<std::mutex> lock(Lock);
        script.Answers = std::move(answers);
        // A new script starts at its first answer, even if the old one was partly used.
        script.Used = 0;
    }

    QString InsertQso(const char *call, const char *extraColumns = "", const char *extraValues = "")
    {
        // The extra texts are pasted in as SQL, so they need their leading comma and the values
        // their quotes. Giving all three to one arg call replaces them in a single pass, so a
        // percent sign in a value is not taken for a marker.
        Exec(QStringLiteral("insert into havrik_main (qsodate, time_on, callsign, freq, mode, band%2) values "
                            "('2023-11-30', '07:05', '%1', 7.155, 'SSB', '40M'%3)")
                 .arg(QLatin1String(call), QLatin1String(extraColumns), QString::fromUtf8(extraValues)));
        return Rows(QStringLiteral("select max(id_havrik_main) from havrik_main")).value(0);
    }
    // Everything journaled so far counts as delivered.
    void MarkDelivered()
    {
        TMessageDlgRecorder boxes;
        // The assertion leaves the lambda, not the test, so a failure is recorded and the test
        // goes on.
        Quiet([&] { ASSERT_TRUE(Upload->MarkAllAsUploaded()); });
    }
    // Text, like Position, so that the two can be compared directly.
    QString LastChange() { return Rows(QStringLiteral("select max(id) from log_changes")).value(0); }
    QString Position(const char *log)
    {
        return Rows(QStringLiteral("select id_log_changes from upload_status where logname = '%1'").arg(QLatin1String(log)))
            .value(0);
    }

    // Starts a run and waits for its end; the console goes to Console.
    QStringList Run(int service, bool silent = false)
    {
        // The wait is inside Quiet as well, because the run goes on in the event loop after the
        // call has returned. Console adds up over several runs.
        Console += Quiet([&] {
            Window->UploadDataToOnlineLog(service, silent);
            WaitIdle();
        });
        return Lines();
    }
    // 30 s leaves room for a request that runs into its 10 s timeout. A failure here is noted
    // without ending the test.
    void WaitIdle() { EXPECT_TRUE(PumpUntil([&] { return !Window->Running; }, 30000)); }
    // For the fakes' threads: polls without an event loop.
    template <typename F> static bool WaitUntil(F done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked once more, so a condition that came true right at the deadline still counts.
        return done();
    }
    QStringList Lines() const { return MemoTexts(*Window->mStatus); }
    QList<QByteArray> Datagrams()
    {
        QList<QByteArray> all;
        // Takes what has arrived so far without waiting, and empties the queue; a second call
        // returns only newer records.
        while (Udp.hasPendingDatagrams()) {
            QByteArray d(int(Udp.pendingDatagramSize()), '\0');
            Udp.readDatagram(d.data(), d.size());
            all << d;
        }
        return all;
    }

    // The plain texts of what SetUp stores through ProtectText, kept here so that a test can
    // compare them with a request or search the output for them.
    const QString ZoPassword = QStringLiteral("zo-Pass-7781");
    const QString ClPassword = QStringLiteral("cl-Pass-5512");
    const QString HrCode = QStringLiteral("hr-code-99a1b2");
    const QString ApiKey = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    const QByteArray Token = "tok-secret-";

    TTestCertificates Certs;
    TLocalHttpServer Web;
    TLocalHttpServer Zorvan;
    QUdpSocket Udp;
    std::mutex Lock;
    TScript ClubLogInsert, ClubLogDelete, HrdLog, ZorvanInsert, ZorvanDelete;
    int Logins = 0;
    // Atomic because the test sets it while a handler may be reading it.
    std::atomic<bool> HoldHrdLog{false};
    // Declared after the fakes and therefore destroyed before them, should TearDown not have done
    // it.
    std::unique_ptr<TfrmLogUploadStatus> Window;
    std::string Console;
};
