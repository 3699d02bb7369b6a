// Upload runs against the local fakes on both engines: what each service
// receives for inserts, edits and deletes, the journal positions and
// delete marks they leave, and the run's control and status lines.
#include "tests/qsl/UploadFixture.h"
#include "tests/support/ProgramProxy.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QTcpServer>

namespace {

// Runs the upload window from start to end against local servers and compares what arrived with
// the status lines and the journal position each service keeps. A test writes journal rows with
// InsertQso and Exec, may call MarkDelivered so that only later changes are left to send, and then
// calls Run with a service number: 0 Zorvan, 1 ClubLog, 2 HRDLog, 3 UDPLog. ClubLog and HRDLog
// requests land in Web, Zorvan has a server of its own, and UDPLog sends datagrams. Scripted
// answers must be set before the run that uses them. Lines and requests pile up within a test
// until they are cleared.
const QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The table is already empty when the run starts, so the upload can take its record only from what
// the journal kept. Rows are served in journal order: the insert goes out first although its QSO
// is gone, and the delete follows.
TEST_P(TUploadRunTest, ClubLogGetsTheFormPartsAndTheRecordOfAQsoDeletedMeanwhile)
{
    InsertQso("QX7ZZ");
    Exec(S("delete from havrik_main"));
    EXPECT_EQ(Run(1), (QStringList{"ClubLog: Uploading QX7ZZ ... OK", "ClubLog: Deleting QX7ZZ ... OK",
                                   "ClubLog: Done ..."}));
    const auto requests = Web.Requests();
    ASSERT_EQ(requests.size(), 2);
    QString boundary;
    const QList<TFormPart> insert = FormParts(requests[0], &boundary);
    EXPECT_EQ(requests[0].path, "/realtime.php");
    EXPECT_TRUE(QRegularExpression(S("^[0-9A-F]{8}_Synapse_boundary$")).match(boundary).hasMatch()) << boundary.toStdString();
    // The names are compared as a list, so a part that is missing, added or moved fails here.
    EXPECT_EQ(PartNames(insert), (QStringList{"email", "password", "callsign", "api", "adif"}));
    EXPECT_EQ(PartValue(insert, S("password")), ClPassword);
    EXPECT_EQ(PartValue(insert, S("api")), ApiKey);
    EXPECT_EQ(PartValue(insert, S("adif")),
              S("<QSO_DATE:8>20231130<TIME_ON:4>0705<CALL:5>QX7ZZ<BAND:3>40M<MODE:3>SSB<FREQ:5>7.155<EOR>"));
    const QList<TFormPart> del = FormParts(requests[1]);
    EXPECT_EQ(requests[1].path, "/delete.php");
    EXPECT_EQ(PartNames(del), (QStringList{"email", "password", "callsign", "api", "dxcall", "datetime", "bandid"}));
    // Club Log finds the QSO to delete by call, start time and band. The time carries seconds
    // here, while the ADIF record above has only 0705, and the band loses its letter: 40M becomes
    // 40.
    EXPECT_EQ(PartValue(del, S("datetime")), S("2023-11-30 07:05:00"));
    EXPECT_EQ(PartValue(del, S("bandid")), S("40"));
    EXPECT_EQ(Position("ClubLog"), LastChange());
}

// HRDLog gets an edit as two requests, the delete of the old version and then the upload. Two
// edited QSOs therefore give four requests, with the uploads at indexes 1 and 3.
TEST_P(TUploadRunTest, TheRecordOfAStoredQsoCarriesItsFields)
{
    // A satellite QSO on bands with letters, an unsent paper QSL, an eQSL
    // sent but not received, and a name whose bytes outnumber its letters.
    InsertQso("QX2SAT",
              ", time_off, rst_s, rst_r, name, qsl_s, qsl_r, loc, itu, waz, prop_mode, satellite, rxfreq, lotw_qsls, "
              "lotw_qslsdate, cont, qslr_date, eqsl_qsl_sent, eqsl_qslsdate, eqsl_qsl_rcvd",
              ", '07:09', '59', '57', 'Jiří', '', 'Q', 'JN79', 28, 15, 'SAT', 'AO-91', 435.25, 'Y', '2023-12-01', 'EU', "
              "'2024-01-02', 'Y', '2023-12-03', 'R'");
    // Has no where clause, so it must run before the second insert to change QX2SAT alone. Sending
    // on 145.96 and receiving on 435.25 is what gives SAT_MODE the value VU below.
    Exec(S("update havrik_main set freq = 145.96, band = '2M'"));
    InsertQso("QX2RX", ", prop_mode, rxfreq", ", 'SAT', 0");
    // Counts the inserts and the band edit as sent. The change of mode that follows is then the
    // one journal row left for each QSO.
    MarkDelivered();
    Exec(S("update havrik_main set mode = 'FM'"));
    Run(2);
    const auto requests = Web.Requests();
    ASSERT_EQ(requests.size(), 4);
    // Lengths count UTF-8 bytes: Jiří has four letters but six bytes, hence NAME:6. The empty
    // qsl_s is sent as N, the Q in qsl_r as Y, and the R in eqsl_qsl_rcvd adds no field at all.
    EXPECT_EQ(PartValue(FormParts(requests[1]), S("ADIFData")).toStdString(),
              S("<QSO_DATE:8>20231130<TIME_ON:4>0705<CALL:6>QX2SAT<BAND:2>2M<MODE:2>FM<FREQ:6>145.96"
                "<TIME_OFF:4>0709<RST_SENT:2>59<RST_RCVD:2>57<NAME:6>Jiří<QSL_SENT:1>N<QSL_RCVD:1>Y<GRIDSQUARE:4>JN79"
                "<ITUZ:2>28<CQZ:2>15<PROP_MODE:3>SAT<SAT_NAME:5>AO-91<SAT_MODE:2>VU<FREQ_RX:6>435.25"
                "<LOTW_QSL_SENT:1>Y<LOTW_QSLSDATE:8>20231201<LOTW_QSL_RCVD:1>N<CONT:2>EU<QSLRDATE:8>20240102"
                "<EQSL_QSL_SENT:1>Y<EQSL_QSLSDATE:8>20231203<EOR>")
                  .toStdString());
    const QString plain = PartValue(FormParts(requests[3]), S("ADIFData"));
    // PROP_MODE is followed directly by the LoTW fields, so a receive frequency of 0 leaves out
    // both FREQ_RX and SAT_MODE.
    EXPECT_TRUE(plain.contains(S("<PROP_MODE:3>SAT<LOTW_QSL_SENT:1>N<LOTW_QSL_RCVD:1>N<EOR>"))) << plain.toStdString();
}

// An edit that changed the call, for every service: the old version is
// deleted by its key, the new one uploaded, and every position ends on it.
TEST_P(TUploadRunTest, AnEditDeletesTheOldVersionThenUploadsTheNewOne)
{
    InsertQso("QX3AA");
    // Without this the insert of QX3AA would still be waiting, and each run would upload it before
    // it came to the edit.
    MarkDelivered();
    Exec(S("update havrik_main set callsign = 'QX3AB'"));
    // Read before any run, because all four services are compared with this one journal id at the
    // end.
    const QString edit = LastChange();

    EXPECT_EQ(Run(2), (QStringList{"HRDLog: Deleting original QX3AA ... OK", "HRDLog: Uploading updated QX3AB ... OK",
                                   "HRDLog: Done ..."}));
    auto requests = Web.Requests();
    ASSERT_EQ(requests.size(), 2);
    const QList<TFormPart> hrDelete = FormParts(requests[0]);
    EXPECT_EQ(PartNames(hrDelete), (QStringList{"Callsign", "Code", "App", "ADIFKey", "Cmd"}));
    // The key is ADIF text with the start time in six digits, 070500, while Zorvan's query below
    // uses four, 0705.
    EXPECT_EQ(PartValue(hrDelete, S("ADIFKey")), S("<qso_date:8:d>20231130<time_on:6>070500<CALL:5>QX3AA"));
    EXPECT_EQ(PartValue(hrDelete, S("Cmd")), S("DELETE"));
    EXPECT_TRUE(PartValue(FormParts(requests[1]), S("ADIFData")).contains(S("<CALL:5>QX3AB")));

    Web.ClearRequests();
    // Lines stay in the window from run to run. Without clearing, value(0) would be HRDLog's first
    // line again.
    Window->acClearMessagesExecute();
    EXPECT_EQ(Run(1).value(0), S("ClubLog: Deleting original QX3AA ... OK"));
    requests = Web.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/delete.php");
    const QList<TFormPart> clDelete = FormParts(requests[0]);
    EXPECT_EQ(PartValue(clDelete, S("dxcall")) + "|" + PartValue(clDelete, S("datetime")) + "|"
                  + PartValue(clDelete, S("bandid")),
              S("QX3AA|2023-11-30 07:05:00|40"));
    EXPECT_EQ(requests[1].path, "/realtime.php");

    Run(0);
    const auto zo = Zorvan.Requests();
    // One login serves both requests: the token it gave goes with the POST after the DELETE. The
    // query names the old call, the body the new one.
    ASSERT_EQ(zo.size(), 3);
    EXPECT_EQ(zo[0].path, "/api/v2/login");
    EXPECT_EQ(zo[1].method + " " + zo[1].query, "DELETE call=QX3AA&qso_date=20231130&time_on=0705&band=40M&mode=SSB");
    EXPECT_EQ(zo[2].method, "POST");
    EXPECT_EQ(zo[2].Header("Authorization"), "Bearer " + Token + "1");
    EXPECT_TRUE(zo[2].body.contains("QX3AB")) << zo[2].body.toStdString();

    Window->acClearMessagesExecute();
    // UDPLog has no separate delete step. One contactreplace record carries the new call and, in
    // oldcall, the one it replaces.
    EXPECT_EQ(Run(3), (QStringList{"UDPLog: Uploading updated QX3AB ... OK", "UDPLog: Done ..."}));
    ASSERT_TRUE(PumpUntil([&] { return Udp.hasPendingDatagrams(); }));
    const QList<QByteArray> grams = Datagrams();
    ASSERT_EQ(grams.size(), 1);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(grams[0]));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), S("contactreplace"));
    // The frequency is sent in units of 10 Hz: 7.155 MHz is 7155000 Hz, so 715500. The band is
    // written in MHz, 7 for 40M.
    EXPECT_EQ(root.firstChildElement(S("call")).text() + "|" + root.firstChildElement(S("oldcall")).text() + "|"
                  + root.firstChildElement(S("rxfreq")).text() + "|" + root.firstChildElement(S("band")).text(),
              S("QX3AB|QX3AA|715500|7"));

    for (const char *log : {"Zorvan", "ClubLog", "HRDLog", "UDPLog"})
        EXPECT_EQ(Position(log), edit) << log;
}

// Club Log deletes the old version and then stops on the edited QSO: its
// next run only uploads, while HRDLog still deletes first.
TEST_P(TUploadRunTest, TheDeleteOfTheOldVersionIsRememberedPerService)
{
    InsertQso("QX3AA");
    MarkDelivered();
    const QString before = Position("ClubLog");
    Exec(S("update havrik_main set callsign = 'QX3AB'"));
    // The answers are used in order, one for each insert request: the first run is refused with
    // 403, the second is accepted. The delete request is not scripted here.
    Script(ClubLogInsert, {{403, {}, "denied"}, {200, {}, "OK"}});

    EXPECT_EQ(Run(1), (QStringList{"ClubLog: Deleting original QX3AA ... OK", "ClubLog: Uploading updated QX3AB",
                                   "ClubLog: Access denied"}));
    // The position may not pass a row that is only half done. The edit stays due, and the record
    // that its delete succeeded is kept apart from the position.
    EXPECT_EQ(Position("ClubLog"), before);

    Window->acClearMessagesExecute();
    Web.ClearRequests();
    EXPECT_EQ(Run(1), (QStringList{"ClubLog: Already deleted QX3AA ... OK", "ClubLog: Uploading updated QX3AB ... OK",
                                   "ClubLog: Done ..."}));
    // A single request proves that the line about the earlier delete comes from the stored mark
    // and not from asking Club Log again.
    ASSERT_EQ(Web.Requests().size(), 1);
    EXPECT_EQ(Web.Requests()[0].path, "/realtime.php");

    Window->acClearMessagesExecute();
    Web.ClearRequests();
    // HRDLog has not run since the edit. If the mark were shared between services, it would skip
    // this delete and leave QX3AA in its log.
    EXPECT_EQ(Run(2).value(0), S("HRDLog: Deleting original QX3AA ... OK"));
    ASSERT_EQ(Web.Requests().size(), 2);
    EXPECT_EQ(PartValue(FormParts(Web.Requests()[0]), S("Cmd")), S("DELETE"));
}

TEST_P(TUploadRunTest, AnExpiredZorvanTokenGivesOneNewLoginAndOneRepeatedRequest)
{
    InsertQso("QX4ZO");
    // The 401 answers the first insert and the 201 the repeated one. The status lines show nothing
    // of the new login.
    Script(ZorvanInsert, {{401, {}, "{}"}, {201, {}, "{}"}});
    EXPECT_EQ(Run(0), (QStringList{"Zorvan: Uploading QX4ZO ... OK", "Zorvan: Done ..."}));
    QStringList seen;
    // The login lines end in a space because those requests carry no Authorization header. The
    // token number rises from 1 to 2, which shows that the repeated insert uses the new token and
    // not the refused one.
    for (const auto &r : Zorvan.Requests())
        seen << QString::fromUtf8(r.method + " " + r.path + " " + r.Header("Authorization"));
    EXPECT_EQ(seen, (QStringList{"POST /api/v2/login ", "POST /api/v2/log/qso Bearer tok-secret-1",
                                 "POST /api/v2/login ", "POST /api/v2/log/qso Bearer tok-secret-2"}));
    EXPECT_TRUE(Zorvan.Requests()[0].body.contains(ZoPassword.toUtf8()));
}

TEST_P(TUploadRunTest, AServiceThatNeverAnswersEndsTheRequestAfterTheTimeOut)
{
    // Connections wait in the listen queue and are never answered.
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The socket accepts connections at system level, so
    // the client connects and then waits for an answer instead of being refused.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString base = S("http://127.0.0.1:%1").arg(silent.serverPort());
    ConfigIni->WriteString(S("Callbook"), S("ZorvanHost"), base);
    ConfigIni->WriteString(S("OnlineLog"), S("HrUrl"), base + S("/NewEntry.aspx"));
    // Replaces the time-out from the settings, so the two runs of this test wait about 300 ms
    // each.
    Upload->RequestTimeoutMs = 300;
    InsertQso("QX5TO");
    // Read once from HRDLog but compared with both services below, which works because neither has
    // sent anything yet and both start from the same position.
    const QString before = Position("HRDLog");
    for (int service : {0, 2}) {
        const QString name = TdmLogUpload::LogName(service);
        Window->acClearMessagesExecute();
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(Run(service), (QStringList{name + ": Uploading QX5TO", name + ": Upload failed! Check Internet connection"}));
        // Far below the 60 s the setting gives, with room for a busy machine.
        EXPECT_LT(t.elapsed(), 20000) << service;
        EXPECT_EQ(Position(name.toLatin1().constData()), before);
    }
}

// A stored address of plain http on another computer: the password, upload
// code or login never leaves, the run stops with the setting to change, and
// the position stays.
TEST_P(TUploadRunTest, NoPasswordLeavesForAPlainHttpAddress)
{
    TFakeProxy proxy;
    // Every attempt to connect through the program's proxy is counted. That way a request for one
    // of the outside names would be noticed without reaching the network.
    UseProgramProxy(proxy);
    ConfigIni->WriteString(S("Callbook"), S("ZorvanHost"), S("http://zorvan.example.org"));
    ConfigIni->WriteString(S("OnlineLog"), S("ClUrl"), S("http://clublog.example.org/realtime.php"));
    ConfigIni->WriteString(S("OnlineLog"), S("HrUrl"), S("http://hrdlog.example.org/NewEntry.aspx"));
    InsertQso("QX5TO");
    const struct
    {
        int service;
        const char *setting;
    } cases[] = {
        {0, "[Callbook] ZorvanHost"},
        {1, "Preferences → Online log upload ([OnlineLog] ClUrl)"},
        {2, "Preferences → Online log upload ([OnlineLog] HrUrl)"},
    };
    for (const auto &c : cases) {
        const QString name = TdmLogUpload::LogName(c.service);
        // Read anew for each service, since each keeps its own position in the journal.
        const QString before = Position(name.toLatin1().constData());
        Window->acClearMessagesExecute();
        EXPECT_EQ(Run(c.service),
                  (QStringList{name + S(": Uploading QX5TO"),
                               name + S(": Not sent: a password or key goes only over an encrypted connection. Change ") +
                                   S(c.setting) + S(" to an https:// address.")}));
        EXPECT_EQ(Position(name.toLatin1().constData()), before);
    }
    // The refusal comes before any connection is opened. A count above zero would mean the address
    // was checked too late, after traffic had already started.
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(Web.Requests().isEmpty());
}

TEST_P(TUploadRunTest, MarkerRowsAreSkippedWithoutMovingThePosition)
{
    // The text about the unknown command is looked for in the console output below, so debug
    // output is switched on before the runs.
    dmData->DebugLevel = 1;
    {
        TMessageDlgRecorder boxes;
        // Leaves a HRDLogDONE row in the journal. It belongs to HRDLog, and the other services
        // meet it as a command they do not know.
        Quiet([&] { ASSERT_TRUE(Upload->MarkAsUploaded(S("HRDLog"))); });
    }
    const QString before = Position("UDPLog");
    // Set to close after a complete run, the window closes by itself.
    ConfigIni->WriteBool(S("OnlineLog"), S("CloseAfterUpload"), true);
    EXPECT_EQ(Run(3), (QStringList{"UDPLog: Done ..."}));
    EXPECT_FALSE(Window->isVisible());
    EXPECT_NE(Console.find("Unknown command:HRDLogDONE"), std::string::npos);
    // UDPLog passes the marker without storing its id, so the position still equals the value read
    // after the marker was written.
    EXPECT_EQ(Position("UDPLog"), before);
    Window->acClearMessagesExecute();
    // For HRDLog itself the same marker means that nothing is left to send, and the run ends with
    // a different line from UDPLog's.
    EXPECT_EQ(Run(2), (QStringList{"HRDLog: All QSO already uploaded"}));
}

// A stop request while a request is in progress: that row finishes, the
// next one is not started; a second start meanwhile starts nothing.
TEST_P(TUploadRunTest, AStopDuringARequestLetsThatRowFinish)
{
    InsertQso("QX6AA");
    InsertQso("QX6BB");
    // The journal id of QX6AA's insert, the lower of the two. The position must end on it: QX6AA
    // was sent, QX6BB was not.
    const QString first = Rows(S("select min(id) from log_changes where cmd = 'INSERT'")).value(0);
    HoldHrdLog = true;
    TMessageDlgRecorder boxes;
    Console += Quiet([&] {
        Window->UploadDataToOnlineLog(2, false);
        // Waits until the server has the request, so the stop falls in the middle of QX6AA and not
        // before its start.
        ASSERT_TRUE(PumpUntil([&] { return Web.Requests().size() == 1; }));
        // A start for another service is refused as well, with a message box: there is one run at
        // a time for the whole window, not one for each service.
        Window->UploadDataToOnlineLog(1, false);
        Window->StopUpload();
    });
    EXPECT_FALSE(Window->Running);
    // The flag has to be cleared when the run ends, or the next run would stop at once.
    EXPECT_FALSE(Window->StopRequested);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption + "|" + boxes.Last().Text,
              S("Info ...|Previous job is sill running, please try again later."));
    EXPECT_EQ(Lines(), (QStringList{"HRDLog: Uploading QX6AA ... OK", "HRDLog: Stopped"}));
    EXPECT_EQ(Web.Requests().size(), 1);
    EXPECT_EQ(Position("HRDLog"), first);
}

// StopUpload waits for the thread while the thread waits for the window to take its line. It must
// serve that hand-over during its own wait, or both would wait for each other without end.
TEST_P(TUploadRunTest, StopUploadServesTheHandOverTheThreadWaitsIn)
{
    for (const char *call : {"QX7AA", "QX7BB", "QX7CC"})
        InsertQso(call);
    Console += Quiet([&] {
        Window->UploadDataToOnlineLog(3, false);
        // No event is served before: the thread's first line waits for us.
        Window->StopUpload();
    });
    // Whether the first row was sent before the flag was seen is the
    // thread's race; that the wait ends and the run stops is not.
    EXPECT_FALSE(Window->Running);
    const QStringList lines = Lines();
    EXPECT_EQ(lines.value(lines.size() - 1), S("UDPLog: Stopped"));
    // Two lines are one finished upload and the stop. A third would mean that another row was
    // started after the stop request.
    EXPECT_LE(lines.size(), 2);
}

// The first two cases differ only in Silent: a service that is switched off says so only when the
// run is not silent. A missing HRDLog code is reported even in a silent run.
TEST_P(TUploadRunTest, SwitchedOffOrUnsetServicesEndTheRunWithTheirLine)
{
    const struct
    {
        const char *Section;
        const char *Key;
        QString Value;
        int Service;
        bool Silent;
        QStringList Lines;
    } cases[] = {
        {"OnlineLog", "ZoUP", "0", 0, true, {}},
        {"OnlineLog", "ZoUP", "0", 0, false,
         {"Zorvan: Upload to Zorvan is not enabled! Go to Preferences and change settings."}},
        // Nobody runs a Zorvan service for this program: no login goes out.
        {"Callbook", "ZorvanHost", "", 0, false,
         {"The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."}},
        {"OnlineLog", "ClEmail", "", 1, false, {"ClubLog Email is not set! Go to Preferences and change settings."}},
        {"OnlineLog", "HrCode", "", 2, true, {"HRDLog Code is not set! Go to Preferences and change settings."}},
        {"OnlineLog", "UdAddress", "", 3, false, {"UDPLog Address is not set! Go to Preferences and change settings."}},
    };
    InsertQso("QX8AA");
    for (const auto &c : cases) {
        // Put back at the end of each pass, so that every case has exactly one wrong setting and
        // its line cannot come from the case before.
        const QString old = ConfigIni->ReadString(QLatin1String(c.Section), QLatin1String(c.Key), QString());
        ConfigIni->WriteString(QLatin1String(c.Section), QLatin1String(c.Key), c.Value);
        // Hidden first, so that the check after the run proves the run itself brought the window
        // up, even when it left no line.
        Window->hide();
        Window->acClearMessagesExecute();
        EXPECT_EQ(Run(c.Service, c.Silent), c.Lines) << c.Key;
        EXPECT_TRUE(Window->isVisible()) << c.Key;
        ConfigIni->WriteString(QLatin1String(c.Section), QLatin1String(c.Key), old);
    }
    EXPECT_EQ(Web.Requests().size() + Zorvan.Requests().size(), 0);
}

// Everything a run writes at the highest debug level, for every service and
// every kind of request, holds none of the secrets.
TEST_P(TUploadRunTest, NoSecretReachesTheConsoleOrTheWindow)
{
    dmData->DebugLevel = 3;
    // With the edit and the delete that follow, the journal holds one row of each kind, and every
    // service is taken through all three in the loop.
    InsertQso("QX9AA");
    Exec(S("update havrik_main set callsign = 'QX9AB'"));
    Exec(S("delete from havrik_main"));
    // Answers that echo the secrets back, as a careless service might.
    const QByteArray echo = "<error>" + HrCode.toUtf8() + " " + Token + "1</error>";
    Script(ClubLogDelete, {{404, {}, ClPassword.toUtf8() + " " + ApiKey.toUtf8()}});
    Script(ZorvanInsert, {{422, {}, "{\"detail\":\"" + ZoPassword.toUtf8() + "\"}"}});
    for (int service = 0; service < 4; ++service)
        Run(service);
    // Set only after the loop, so HRDLog's first run gets normal answers. The echo comes with
    // status 200, which takes the reply down another path than the 404 and 422 above.
    Script(HrdLog, {{200, {}, echo}});
    InsertQso("QX9AC");
    Run(2);
    const QString everything = QString::fromStdString(Console) + Lines().join(QLatin1Char('\n'));
    // Makes sure that the detailed output was really written. Without it the search for secrets
    // would also pass on an empty console.
    EXPECT_TRUE(everything.contains(S("data.Text:")));
    for (const QString &secret : {ZoPassword, ClPassword, HrCode, ApiKey, QString::fromLatin1(Token)})
        EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
}

// The UDP records of a new and a deleted QSO: children in their order,
// values escaped, one ID for both.
TEST_P(TUploadRunTest, UdpRecordsOfANewAndADeletedQso)
{
    // With this off, sntnr and rcvnr are expected to be empty although the QSO stores 001 and 002.
    ConfigIni->WriteBool(S("OnlineLog"), S("UdIncExch"), false);
    const QString id = InsertQso("QX1UDP", ", name, rst_s, stx, srx", ", 'A<B & C', '59', '001', '002'");
    // The record has no value for 2190M, so its band element stays but is empty. The edit comes
    // before MarkDelivered and is therefore not sent as a record of its own.
    Exec(S("update havrik_main set band = '2190M'"));
    MarkDelivered();
    Exec(S("update havrik_main set callsign = 'QX1UDQ'"));
    EXPECT_EQ(Run(3), (QStringList{"UDPLog: Uploading updated QX1UDQ ... OK", "UDPLog: Done ..."}));
    Exec(S("delete from havrik_main"));
    // The window still shows the two lines of the first run, and mid(2) skips them.
    EXPECT_EQ(Run(3).mid(2), (QStringList{"UDPLog: Deleting QX1UDQ ... OK", "UDPLog: Done ..."}));
    QList<QByteArray> grams;
    // Datagrams may arrive one at a time, so each pass adds what is there until both have come.
    ASSERT_TRUE(PumpUntil([&] {
        grams += Datagrams();
        return grams.size() >= 2;
    }));
    ASSERT_EQ(grams.size(), 2);
    auto children = [](const QDomElement &root) {
        QStringList r;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            r << e.tagName() + "=" + e.text();
        return r.join(QLatin1Char(',')).toStdString();
    };
    // The MD5 of the own call, a colon and the QSO's id. The id survives the change of call, so a
    // receiver can match the delete to the earlier record.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(("QX1OWN:" + id).toUtf8(), QCryptographicHash::Md5).toHex());
    QDomDocument replace, del;
    ASSERT_TRUE(replace.setContent(grams[0]));
    ASSERT_TRUE(del.setContent(grams[1]));
    EXPECT_EQ(replace.documentElement().tagName(), S("contactreplace"));
    EXPECT_EQ(children(replace.documentElement()),
              (QStringList{"mycall=QX1OWN", "app=HAVRIK", "IsOriginal=True", "timestamp=2023-11-30 07:05:00",
                           "call=QX1UDQ", "band=", "mode=SSB", "rxfreq=715500", "txfreq=715500", "snt=59", "rcv=",
                           "name=A<B & C", "qth=", "gridsquare=", "continent=", "zone=0", "power=", "contestname=",
                           "operator=", "sntnr=", "rcvnr=", "exchange1=", "ID=" + digest,
                           "oldtimestamp=2023-11-30 07:05:00", "oldcall=QX1UDP"})
                  .join(QLatin1Char(','))
                  .toStdString());
    // The XML parser has already turned the entities back in the comparison above. Only the raw
    // bytes show that the values were escaped on the way out.
    EXPECT_TRUE(grams[0].contains("A&lt;B &amp; C"));
    EXPECT_EQ(del.documentElement().tagName(), S("contactdelete"));
    EXPECT_EQ(children(del.documentElement()),
              (QStringList{"mycall=QX1OWN", "app=HAVRIK", "timestamp=2023-11-30 07:05:00", "call=QX1UDQ", "band=",
                           "mode=SSB", "rxfreq=715500", "txfreq=715500", "ID=" + digest})
                  .join(QLatin1Char(','))
                  .toStdString());
}

HAVRIK_DATA_MODULE_ENGINES(TUploadRunTest);

} // namespace
