// The QSO window's callbook lookup against a fake QRZ service, and the
// rules that merge an answer into the fields.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "tests/support/LocalHttpServer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

using TRequest = TLocalHttpServer::TRequest;
using TResponse = TLocalHttpServer::TResponse;

// The callers pass just the children of QRZDatabase, as the root element is put round them here.
// The status is 200 for an error too, so a failed lookup shows in the XML body and not in the HTTP
// status.
TResponse Xml(const QString &inner)
{
    return TResponse{200, {{"Content-Type", "text/xml"}},
                     (S("<?xml version=\"1.0\"?><QRZDatabase>") + inner + S("</QRZDatabase>")).toUtf8()};
}

} // namespace

// The handler runs off the test's thread: it may block on HoldEnd until the test calls LetGo. A
// test sets Held or DelayMs, starts a lookup with LookUp and then turns the event loop in
// WaitUntil until the window reports the lookup over. Lookups tells how many queries reached the
// server, logins not counted.
class TCallbookFillTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before ConfigIni and the server are used.
        if (HasFatalFailure())
            return;
        // A query with a username is the login and gets a session key at once. Anything else is
        // taken as a callsign lookup.
        Server.SetHandler([this](const TRequest &r) {
            const QUrlQuery query = r.QueryItems();
            if (query.hasQueryItem(S("username")))
                return Xml(S("<Session><Key>k1</Key></Session>"));
            // Counted before the hold and the delay, so a test can see that the request has
            // arrived while its answer is still outstanding.
            ++Lookups;
            if (Held) { // the service keeps the lookup waiting until the test lets go
                std::unique_lock<std::mutex> lock(HoldLock);
                // The predicate covers a wake-up without cause and a LetGo that came before the
                // wait. The 10 s limit lets the handler end even if a test never lets go.
                HoldEnd.wait_for(lock, std::chrono::seconds(10), [this] { return !Held; });
            }
            const int delay = DelayMs;
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay)); // the service is slow
            const QString call = query.queryItemValue(S("callsign"));
            // W1AW is the one known call. For W9NOT the body carries "Not found: W9NOT" and no
            // Callsign element.
            if (call != S("W1AW"))
                return Xml(S("<Session><Key>k1</Key><Error>Not found: ") + call + S("</Error></Session>"));
            return Xml(S("<Session><Key>k1</Key></Session><Callsign><call>W1AW</call><fname>John</fname>"
                         "<name>Doe</name><addr1>12 Main St</addr1><addr2>Newington</addr2><grid>FN31PR</grid>"
                         "<qslmgr>QSL VIA K1ABC</qslmgr><cqzone>5</cqzone><ituzone>8</ituzone></Callsign>"));
        });
        ConfigIni->WriteBool(S("Callbook"), S("QRZ"), true);
        // The local server's address takes the place of the real host, so lookups end in the
        // handler above.
        ConfigIni->WriteString(S("Callbook"), S("QRZHost"), Server.BaseUrl());
        ConfigIni->WriteString(S("CallBook"), S("CbQRZUser"), S("K1TEST"));
        TdmUtils::StoreCallbookSecret(S("CbQRZPass"), S("secret"));
        // LookUp never asks for a search itself; it relies on this setting to start one when the
        // call field is left.
        ConfigIni->WriteBool(S("NewQSO"), S("AutoSearch"), true);
    }
    void TearDown() override
    {
        // Must come before the wait below: a handler still held could keep the lookup running for
        // up to 10 s, longer than the 5 s allowed there.
        LetGo();
        // The shutdown test has already dropped the instances, so the window may be gone by now.
        if (frmNewQSO) {
            EXPECT_TRUE(WaitUntil([] { return !frmNewQSO->CallbookLookupRunning; }, 5000));
        }
        TQsoWindowTest::TearDown();
    }
    // Processes events between the checks, because a plain sleep would keep the window from
    // handling the lookup's end. Returns true as soon as done() holds, without touching the event
    // loop if it held from the start, and false once ms have passed.
    bool WaitUntil(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    // Plays the operator's steps in their order: enter the field, type, leave. The lookup starts
    // on leaving, so the text has to be set before edtCallExit.
    void LookUp(const QString &call)
    {
        frmNewQSO->edtCallEnter();
        Edit("edtCall")->setText(call);
        frmNewQSO->edtCallExit();
    }
    void LetGo()
    {
        {
            // Held changes under the lock, otherwise the handler could test it, miss the notify
            // and then sleep to its limit. With nobody waiting the notify does nothing, so
            // TearDown can call this after every test.
            std::lock_guard<std::mutex> lock(HoldLock);
            Held = false;
        }
        HoldEnd.notify_all();
    }
    TLocalHttpServer Server;
    // Atomic because the handler first reads it without HoldLock.
    std::atomic<bool> Held{false};
    std::mutex HoldLock;
    std::condition_variable HoldEnd;
    std::atomic<int> Lookups{0};
    std::atomic<int> DelayMs{0};
};

TEST_F(TCallbookFillTest, ANewCallStartsOneLookupWhoseAnswerFillsTheFields)
{
    // Keeps the first lookup open for 300 ms, so that the second exit below falls inside it.
    DelayMs = 300;
    LookUp(S("W1AW"));
    EXPECT_TRUE(frmNewQSO->CallbookLookupRunning);
    // Leaving the call field again while it runs starts nothing more.
    frmNewQSO->edtCallEnter();
    // Makes the unchanged W1AW look like a new call on exit. What stops a second lookup is then
    // the running one and not an equal call.
    frmNewQSO->OrigCall.clear();
    frmNewQSO->edtCallExit();
    ASSERT_TRUE(WaitUntil([] { return !frmNewQSO->CallbookLookupRunning; }, 5000));
    EXPECT_EQ(Lookups, 1);
    EXPECT_EQ(Edit("edtName")->text(), S("John"));
    // The town comes from addr2; the street in addr1 does not get into this field.
    EXPECT_EQ(Edit("edtQTH")->text(), S("Newington"));
    EXPECT_EQ(Edit("edtGrid")->text(), S("FN31pr")); // after the locator exit rule
    // The manager's call is cut out of "QSL VIA K1ABC", while the remarks checked next take the
    // whole text.
    EXPECT_EQ(Edit("edtQSL_VIA")->text(), S("K1ABC"));
    EXPECT_EQ(Edit("edtRemQSO")->text(), S("QSL VIA K1ABC"));
    EXPECT_EQ(Edit("edtWAZ")->text(), S("5"));
    EXPECT_EQ(Edit("edtITU")->text(), S("8"));
    EXPECT_TRUE(Widget<QPlainTextEdit>("mCallBook")->toPlainText().startsWith(S("W1AW\n")));
}

TEST_F(TCallbookFillTest, TheShutdownEndsALookupStillWaitingForTheService)
{
    // Set before the lookup starts, or the service could answer before the shutdown begins.
    Held = true;
    LookUp(S("W1AW"));
    // Waits until the request is at the server, so the shutdown meets a lookup that is truly
    // waiting for its reply.
    ASSERT_TRUE(WaitUntil([this] { return Lookups == 1; }, 5000));
    // The modules go while the service has not answered; the lookup gives
    // up first instead of going on in the freed ones.
    ::testing::internal::CaptureStdout();
    Instances.reset();
    ::testing::internal::GetCapturedStdout();
    // The counter is static and can be read with the window gone. It is checked before LetGo, so
    // the worker has to stop without being handed its answer.
    EXPECT_EQ(TfrmNewQSO::CallbookWorkersRunning, 0);
    // Were one still running, it would go on now in freed memory, in this
    // test where a sanitizer sees it.
    LetGo();
    EXPECT_TRUE(WaitUntil([] { return TfrmNewQSO::CallbookWorkersRunning == 0; }, 5000));
}

TEST_F(TCallbookFillTest, AnAnswerForACallTheOperatorLeftIsDropped)
{
    DelayMs = 300;
    LookUp(S("W1AW"));
    // Only the text changes, with no exit from the field, so no second lookup starts and the one
    // answer that comes is for W1AW.
    Edit("edtCall")->setText(S("W1AB"));
    // A dropped answer must still end the lookup, or this wait would run into its limit.
    ASSERT_TRUE(WaitUntil([] { return !frmNewQSO->CallbookLookupRunning; }, 5000));
    EXPECT_EQ(Edit("edtName")->text(), QString());
    EXPECT_EQ(Edit("edtQSL_VIA")->text(), QString());
}

TEST_F(TCallbookFillTest, AFailureShowsOnlyItsErrorText)
{
    Edit("edtName")->setText(S("Kept"));
    LookUp(S("W9NOT"));
    ASSERT_TRUE(WaitUntil([] { return !frmNewQSO->CallbookLookupRunning; }, 5000));
    // Compared as a whole: the service's own "Not found: W9NOT" must not appear beside the
    // window's text.
    EXPECT_EQ(Widget<QPlainTextEdit>("mCallBook")->toPlainText(), S("Callsign not found"));
    EXPECT_EQ(Edit("edtName")->text(), S("Kept"));
}

TEST_F(TCallbookFillTest, TheWaitEndsWithTheAnswerOrLastsItsLimitAndIsNotEnteredTwice)
{
    DelayMs = 200;
    frmNewQSO->CallbookLookupSeen = false;
    LookUp(S("W1AW"));
    // A long limit: a wait that lasts it is plain, however slow the machine
    // is with the answer.
    QElapsedTimer timer;
    timer.start();
    // The limit is in seconds. The answer is due after about 200 ms, and 15 s in the check below
    // still lies clearly under the 20 s limit.
    frmNewQSO->WaitForCallbookLookup(20);
    EXPECT_LT(timer.elapsed(), 15000);
    // No events are processed between the wait and this line, so the answer must have been merged
    // before the wait returned.
    EXPECT_EQ(Edit("edtName")->text(), S("John"));

    // No lookup seen running: the whole limit; a click during it waits not again.
    frmNewQSO->CallbookLookupSeen = false;
    // Stays at -1 if the timer never fires, which the check for >= 0 below would show.
    qint64 inner = -1;
    // Fires 100 ms into the 1 s wait started below, which works because that wait keeps the event
    // loop turning.
    QTimer::singleShot(100, frmNewQSO, [&inner] {
        QElapsedTimer t;
        t.start();
        frmNewQSO->WaitForCallbookLookup(2);
        inner = t.elapsed();
    });
    timer.restart();
    frmNewQSO->WaitForCallbookLookup(1);
    // 50 ms below the limit, to leave room for coarse timers.
    EXPECT_GE(timer.elapsed(), 950);
    EXPECT_GE(inner, 0);
    EXPECT_LT(inner, 1000) << "a wait inside the wait returns at once, not after its 2 s";
}

// The merge rules over crafted answers and field states.
TEST_F(TCallbookFillTest, TheMergeFollowsTheOperatorsRules)
{
    // Prepare sets fields and switches on top of the defaults, Answer fills an empty result and
    // Check reads the fields after the merge.
    struct TCase
    {
        const char *Name;
        std::function<void()> Prepare;
        std::function<void(TCallbookResult &)> Answer;
        std::function<void()> Check;
    };
    auto set = [](const char *key, bool on) { ConfigIni->WriteBool(S("NewQSO"), S(key), on); };
    QLineEdit *name = Edit("edtName"), *state = Edit("edtState"), *county = Edit("edtCounty"),
              *via = Edit("edtQSL_VIA"), *remarks = Edit("edtRemQSO"), *waz = Edit("edtWAZ"), *itu = Edit("edtITU"),
              *dok = Edit("edtDOK");
    // Checks on two fields join them with a bar, so a value in the wrong one fails: BURO gives
    // "|BURO", an empty manager and the text in the remarks. State CT with county Hartford gives
    // "CT|CT,Hartford", as the county takes the state in front.
    const TCase cases[] = {
        {"typed name stays", [&] { name->setText(S("Joe")); }, [](TCallbookResult &r) { r.Name = S("John"); },
         [&] { EXPECT_EQ(name->text(), S("Joe")); }},
        {"UseCallBookData replaces it", [&] { name->setText(S("Joe")); set("UseCallBookData", true); },
         [](TCallbookResult &r) { r.Name = S("John"); }, [&] { EXPECT_EQ(name->text(), S("John")); }},
        {"zones 0 never written", [&] { waz->setText(S("14")); itu->setText(S("27")); },
         [](TCallbookResult &r) { r.Waz = S("0"); r.Itu = S("0"); },
         [&] { EXPECT_EQ(waz->text() + itu->text(), S("1427")); }},
        {"zones kept without UseCallbookZonesEtc", [&] { waz->setText(S("14")); set("UseCallbookZonesEtc", false); },
         [](TCallbookResult &r) { r.Waz = S("5"); }, [&] { EXPECT_EQ(waz->text(), S("14")); }},
        {"state, comma, county", [] {},
         [](TCallbookResult &r) { r.State = S("CT"); r.County = S("Hartford"); },
         [&] { EXPECT_EQ(state->text() + S("|") + county->text(), S("CT|CT,Hartford")); }},
        {"county alone without state", [] {}, [](TCallbookResult &r) { r.County = S("Hartford"); },
         [&] { EXPECT_EQ(county->text(), S("Hartford")); }},
        {"BURO gives no manager", [] {}, [](TCallbookResult &r) { r.QslVia = S("BURO"); },
         [&] { EXPECT_EQ(via->text() + S("|") + remarks->text(), S("|BURO")); }},
        {"manager only into an empty field", [&] { via->setText(S("DL1AAA")); },
         [](TCallbookResult &r) { r.QslVia = S("qsl via k1abc"); },
         [&] { EXPECT_EQ(via->text(), S("DL1AAA")); }},
        {"IgnoreQRZ", [&] { set("IgnoreQRZ", true); }, [](TCallbookResult &r) { r.QslVia = S("QSL VIA K1ABC"); },
         [&] { EXPECT_EQ(via->text() + remarks->text(), QString()); }},
        {"MvToRem off", [&] { set("MvToRem", false); remarks->setText(S("tnx")); },
         [](TCallbookResult &r) { r.QslVia = S("QSL VIA K1ABC"); },
         [&] { EXPECT_EQ(via->text() + S("|") + remarks->text(), S("K1ABC|tnx")); }},
        {"appended after a comma", [&] { remarks->setText(S("tnx")); },
         [](TCallbookResult &r) { r.QslVia = S("QSL VIA K1ABC"); },
         [&] { EXPECT_EQ(remarks->text(), S("tnx, QSL VIA K1ABC")); }},
        {"DOK always overwritten", [&] { dok->setText(S("A01")); }, [](TCallbookResult &r) { r.Dok = S("B02"); },
         [&] { EXPECT_EQ(dok->text(), S("B02")); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Fields and switches start afresh for each case. Otherwise UseCallBookData from the
        // second case would still be on in later ones and let the answer replace typed values.
        for (QLineEdit *edit : {name, state, county, via, remarks, waz, itu, dok})
            edit->clear();
        Edit("edtCall")->setText(S("W1AW"));
        for (const char *key : {"UseCallBookData", "IgnoreQRZ"})
            set(key, false);
        for (const char *key : {"UseCallbookZonesEtc", "MvToRem"})
            set(key, true);
        c.Prepare();
        TCallbookResult answer;
        c.Answer(answer);
        // The field holds W1AW and the answer is for W1AW/P, yet the merge accepts it and returns
        // true.
        EXPECT_TRUE(frmNewQSO->MergeCallbookAnswer(answer, S("W1AW/P")));
        c.Check();
    }

    // A ZIP code fills the field its rule names, and only an empty one.
    ConfigIni->WriteString(S("ZipCode"), S("First"), S("Postcodes"));
    ConfigIni->WriteString(S("ZipCode"), S("FirstSaveTo"), S("county"));
    ConfigIni->WriteString(S("ZipCode"), S("FirstPos"), S("0"));
    ConfigIni->WriteString(S("ZipCode"), S("FirstDXCC"), S("K"));
    // Loads the rule from the keys just written, so it has to follow them.
    dmData->LoadZipCodeSettings();
    Exec(S("INSERT INTO zipcode1 (zip, county) VALUES ('06111', 'Hartford')"));
    Widget<QLabel>("lblDXCC")->setText(S("K"));
    const struct
    {
        // In turn: a known ZIP fills the empty county, a typed county stays, and 99999, which has
        // no row in zipcode1, leaves the field empty.
        const char *typed, *zip, *county;
    } zips[] = {{"", "06111", "Hartford"}, {"Typed", "06111", "Typed"}, {"", "99999", ""}};
    for (const auto &z : zips) {
        SCOPED_TRACE(z.zip);
        county->setText(S(z.typed));
        TCallbookResult answer;
        answer.Zip = S(z.zip);
        EXPECT_TRUE(frmNewQSO->MergeCallbookAnswer(answer, S("W1AW")));
        EXPECT_EQ(county->text(), S(z.county));
    }
    // The ZIP still has its row and the county is empty, so the entity label is all that can hold
    // the rule back.
    Widget<QLabel>("lblDXCC")->setText(S("DL"));
    county->clear();
    TCallbookResult other;
    other.Zip = S("06111");
    frmNewQSO->MergeCallbookAnswer(other, S("W1AW"));
    EXPECT_EQ(county->text(), QString()) << "a rule serves only its own entities";

    // The QSL text reaches the remarks once over two lookups.
    remarks->clear();
    // MvToRem is still on and IgnoreQRZ off from the last case above. Without a check for text
    // already there, the second merge would give "QSL VIA K1ABC, QSL VIA K1ABC".
    TCallbookResult answer;
    answer.QslVia = S("QSL VIA K1ABC");
    frmNewQSO->MergeCallbookAnswer(answer, S("W1AW"));
    frmNewQSO->MergeCallbookAnswer(answer, S("W1AW"));
    EXPECT_EQ(remarks->text(), S("QSL VIA K1ABC"));
}
