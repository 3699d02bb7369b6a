// Callbook lookups against fake QRZ, QRZCQ and Zorvan services: session
// reuse and renewal, the refused-login block, the error texts, and that no
// password, session key or token reaches the console.
#include "core/CallbookClients.h"
#include "core/MyIni.h"
#include "core/ZorvanApi.h"
#include "core/dmUtils.h"
#include "platform/security/Protect.h"
#include "tests/support/ProgramProxy.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempConfigDir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using TRequest = TLocalHttpServer::TRequest;
using TResponse = TLocalHttpServer::TResponse;

// The ampersand and the blank are deliberate: sent without encoding, the password would end at
// "pa" and the rest would become another query parameter.
const QString cPassword = QStringLiteral("pa&ss w0rd");

// The status is 200 also for refusals: QRZ and QRZCQ report errors inside the XML, so the clients
// have to read the body to notice them.
TResponse Xml(const QString &body) { return TResponse{200, {{"Content-Type", "text/xml"}}, body.toUtf8()}; }

// Both arguments are inserted as raw XML. The session part goes inside the Session element and the
// call record next to it, so one answer can carry an error and a record at once.
QString QrzAnswer(const QString &session, const QString &callsign = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?><QRZDatabase><Session>") + session + QStringLiteral("</Session>")
           + callsign + QStringLiteral("</QRZDatabase>");
}

// The first name is in capitals and the grid in lower case, so that the expected "John" and
// "FN31PR" show the client's own normalisation and not a plain copy.
const QString cQrzCall = QStringLiteral(
    "<Callsign><call>W1AW</call><fname>JOHN PAUL</fname><name>Doe</name><addr1>12 Main St</addr1>"
    "<addr2>Newington</addr2><zip>06111</zip><grid>fn31pr</grid><county>Hartford</county>"
    "<qslmgr>VIA BURO</qslmgr><iota>NA-001</iota><cqzone>5</cqzone><ituzone>8</ituzone></Callsign>");

class CallbookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called here and again in TearDown, so that a protection key used with one test's
        // configuration folder is not carried over into the next test.
        ForgetProtectKey();
        const QString dir = FConfig.MakeConfigDir();
        FIni = std::make_unique<TMyIni>(dir + "havrik.cfg", dir + "local.cfg");
        ConfigIni = FIni.get();
        // All three services point at the local server, so a lookup sends nothing outside unless a
        // test changes its host. Each test tells the services apart by its own handler.
        for (const char *key : {"QRZHost", "QRZCQHost", "ZorvanHost"})
            ConfigIni->WriteString("Callbook", key, FServer.BaseUrl());
        // Set on FUtils only. A test that makes its own TdmUtils has to set the level itself if it
        // wants that object's console output at the same level.
        FUtils.ConsoleDebugLevel = [] { return 3; };
        // Each capture must be ended by GetCapturedStdout, as googletest allows only one at a
        // time; TearDown does that.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // The capture ends before the checks below, so their own failure messages are printed
        // normally.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) // failure messages went to the captured stream
            std::cerr << out;
        // Runs after each test of this fixture, so a test that brings in new keys or tokens only
        // has to add them to FSecrets to have the console searched for them.
        for (const QString &secret : FSecrets)
            EXPECT_EQ(out.find(secret.toStdString()), std::string::npos) << "console shows " << secret.toStdString();
        // NowUtc is static and may hold a lambda that refers to a local variable of the finished
        // test. Left in place, it would be called with a dead reference by a later test.
        TdmUtils::NowUtc = nullptr;
        ConfigIni = nullptr;
        ForgetProtectKey();
    }

    // The user name is written as plain text, while the password goes through StoreCallbookSecret.
    // Needs ConfigIni, so call it only after SetUp has made the store.
    void SetLogin(const char *userKey, const char *passKey)
    {
        ConfigIni->WriteString("CallBook", userKey, "W1XYZ");
        TdmUtils::StoreCallbookSecret(passKey, cPassword);
    }

    TTempConfigDir FConfig;
    std::unique_ptr<TMyIni> FIni;
    TLocalHttpServer FServer;
    TdmUtils FUtils;
    // Holds the password as typed and the start of its URL-encoded form, because a logged request
    // address would show only the second.
    QStringList FSecrets{cPassword, QStringLiteral("pa%26ss")};
    TCallbookResult FResult;
    QString FError;
};

// Works for QRZ and QRZCQ, which log in by query parameters. Zorvan logs in with a POST and is
// recognised by method and path in its own test.
bool IsLogin(const TRequest &r) { return r.QueryItems().hasQueryItem("username"); }
// Decodes the value fully, so it can be compared with the original text. A value sent without
// encoding would come back cut off at its ampersand.
QString Item(const TRequest &r, const char *name)
{
    return r.QueryItems().queryItemValue(name, QUrl::FullyDecoded);
}

TEST_F(CallbookTest, QrzReusesItsKeyAndLogsInOnceMoreWhenItExpired)
{
    SetLogin("CbQRZUser", "CbQRZPass");
    FSecrets << "KEYONE" << "KEYTWO";
    int logins = 0, lookups = 0;
    // The first login gives KEYONE and any later one KEYTWO, so the s parameter of a lookup shows
    // which login it relies on.
    FServer.SetHandler([&](const TRequest &r) {
        if (IsLogin(r))
            return Xml(QrzAnswer(++logins == 1 ? "<Key>KEYONE</Key>" : "<Key>KEYTWO</Key>"));
        ++lookups;
        // The timeout comes together with a complete call record. The client must look at the
        // session error first and not accept the record.
        if (lookups == 2) // the service dropped the session
            return Xml(QrzAnswer("<Error>Session Timeout</Error>", cQrzCall));
        return Xml(QrzAnswer("<Key>" + Item(r, "s") + "</Key>", cQrzCall));
    });

    ASSERT_TRUE(FUtils.LookupQRZ("w1aw", FResult, FError)) << FError.toStdString();
    // LookupCallbook goes by the service switches in the settings, so QRZ has to be on for it; the
    // direct call above did without.
    ConfigIni->WriteBool("Callbook", "QRZ", true);
    ASSERT_TRUE(FUtils.LookupCallbook("W1AW", FResult, FError)) << FError.toStdString();

    const QList<TRequest> requests = FServer.Requests();
    QStringList seen;
    for (const TRequest &r : requests)
        if (r.path == "/xml/1.34/")
            seen << (IsLogin(r) ? "login" : "s=" + Item(r, "s"));
    // The first lookup logs in and asks with KEYONE. The second reuses KEYONE without a login,
    // gets the timeout, logs in again and repeats the question with KEYTWO: five requests for two
    // lookups.
    EXPECT_EQ(seen, QStringList({"login", "s=KEYONE", "s=KEYONE", "login", "s=KEYTWO"}));
    EXPECT_EQ(Item(requests.at(0), "password"), cPassword);
    EXPECT_EQ(Item(requests.at(0), "agent"), "Havrik_3.4.0_Win");
    // The greeting name is only the first word of fname, while the address keeps the name exactly
    // as the service sent it.
    EXPECT_EQ(FResult.Name, "John");
    EXPECT_EQ(FResult.Address, "JOHN PAUL Doe\r\n12 Main St\r\nNewington 06111");
    EXPECT_EQ(FResult.Grid, "FN31PR");
    EXPECT_EQ(FResult.Itu, "8");
    // The QRZ record has no such element, so the field must be empty and not hold something from
    // an earlier result.
    EXPECT_TRUE(FResult.Dok.isEmpty());
}

TEST_F(CallbookTest, QrzRefusedUserIsBlockedForADayWithoutARequest)
{
    SetLogin("CbQRZUser", "CbQRZPass");
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The clock refers to the local variable, so assigning to now moves the time for the client
    // without any waiting.
    TdmUtils::NowUtc = [&] { return now; };
    FServer.SetHandler([](const TRequest &) {
        return Xml(QrzAnswer("<Error>Connection refused</Error>"));
    });

    EXPECT_FALSE(FUtils.LookupQRZ("W1AW", FResult, FError));
    // The first refusal passes on the service's own text; only the blocked attempts after it name
    // the time of the next login.
    EXPECT_EQ(FError, "Connection refused");
    now = now.addSecs(23 * 3600);
    EXPECT_FALSE(FUtils.LookupQRZ("W1AW", FResult, FError));
    // The block ends 24 hours after the refusal at noon UTC. The message shows local time, so the
    // expected text is converted the same way and holds in any time zone.
    const QString until = QDateTime(QDate(2024, 5, 2), QTime(12, 0), Qt::UTC)
                              .toLocalTime()
                              .toString("yyyy-MM-dd hh:mm:ss");
    EXPECT_EQ(FError, "QRZ.com: Connection refused, next login after " + until);
    // Still one request: the second attempt, 23 hours later, was turned down without asking the
    // service.
    EXPECT_EQ(FServer.Requests().size(), 1);

    ConfigIni->WriteString("CallBook", "CbQRZUser", "OTHER"); // another user is not blocked
    EXPECT_FALSE(FUtils.LookupQRZ("W1AW", FResult, FError));
    EXPECT_EQ(FServer.Requests().size(), 2);
    ConfigIni->WriteString("CallBook", "CbQRZUser", "W1XYZ");
    // Now 25 hours after the first refusal, past the 24-hour block, so the attempt for this user
    // goes out again as the third request.
    now = now.addSecs(2 * 3600);
    EXPECT_FALSE(FUtils.LookupQRZ("W1AW", FResult, FError));
    EXPECT_EQ(FServer.Requests().size(), 3);
}

TEST_F(CallbookTest, QrzFailuresGiveTheirMessages)
{
    const struct
    {
        const char *lookupAnswer; // after a login that gives a key
        const char *error;
    } cases[] = {
        {"<Key>K</Key><Error>Not Found: W1AW</Error>", "Callsign not found"},
        {"<Key>K</Key><Error>Invalid callsign</Error>", "Invalid callsign"},
        {"<Key>K</Key><Message>Subscription needed</Message>", "Subscription needed"},
        {"<Key>K</Key>", "Callsign not found"},
        {"<Error>Session Timeout</Error>", "Session Timeout"}, // twice without a key
        {"", "QRZ.com session lost"},
    };
    SetLogin("CbQRZUser", "CbQRZPass");
    for (const auto &c : cases) {
        // A new object in each round has no session key yet, so each case begins with a login,
        // which the handler answers with a key.
        TdmUtils utils;
        FServer.SetHandler([&](const TRequest &r) {
            // Only the lookup answer varies. An answer with a key but no record means that the
            // call is unknown, while one with neither key nor error is reported as a lost session.
            return Xml(QrzAnswer(IsLogin(r) ? QStringLiteral("<Key>K</Key>") : QString::fromUtf8(c.lookupAnswer)));
        });
        EXPECT_FALSE(utils.LookupQRZ("W1AW", FResult, FError));
        EXPECT_EQ(FError, c.error) << c.lookupAnswer;
    }

    TdmUtils utils;
    // The body is not a QRZ document, so the message carries the HTTP status, which is 200 here: a
    // successful status alone does not make an answer usable.
    FServer.SetHandler([](const TRequest &) { return Xml("<html>busy</html>"); });
    EXPECT_FALSE(utils.LookupQRZ("W1AW", FResult, FError));
    EXPECT_EQ(FError, "Unexpected response from QRZ.com (200)");
    EXPECT_FALSE(utils.LookupQRZ("", FResult, FError));
    EXPECT_EQ(FError, "Callsign field empty!");
    // The status in this answer is 200 but the message starts with 500, so that number is the
    // client's own mark for a failed exchange and not something the server sent.
    FServer.SetHandler([](const TRequest &) { return TResponse{200, {}, {}, true}; });
    EXPECT_FALSE(utils.LookupQRZ("W1AW", FResult, FError));
    EXPECT_TRUE(FError.startsWith("(500):")) << FError.toStdString();
    // The user name is still set: one missing half of the login is enough for the refusal.
    ConfigIni->WriteString("CallBook", "CbQRZPass", "");
    EXPECT_FALSE(utils.LookupQRZ("W1AW", FResult, FError));
    EXPECT_EQ(FError, "Empty password or user name");
}

TEST_F(CallbookTest, QrzcqRetriesOnceAfterSessionTimeout)
{
    SetLogin("CbQRZCQUser", "CbQRZCQPass");
    // QRZCQ keeps its session key in the settings, so a key from an earlier run is tried before
    // any login. The ampersand in it checks the encoding of the s parameter.
    TdmUtils::StoreCallbookSecret("CbQRZCQKey", "OLD&KEY");
    FSecrets << "OLD&KEY" << "OLD%26KEY" << "NEWKEY";
    FServer.SetHandler([](const TRequest &r) {
        if (IsLogin(r))
            return Xml("<QRZCQDatabase><Session><Key>NEWKEY</Key></Session></QRZCQDatabase>");
        // Any key but the new one counts as expired, so the lookup can succeed only if the client
        // uses the key from its login.
        if (Item(r, "s") != "NEWKEY")
            return Xml("<Session><Error>Session Timeout</Error></Session>");
        return Xml("<Callsign><name>Hans (Jo) Meier</name><address>Hauptstr. 1</address><qth>Bonn</qth>"
                   "<zip>53111</zip><locator>jo30ql</locator><dok>G01</dok><cq>14</cq><itu>28</itu>"
                   "</Callsign>");
    });

    ASSERT_TRUE(FUtils.LookupQRZCQ("DL1ABC/P", FResult, FError, true)) << FError.toStdString();
    const QList<TRequest> requests = FServer.Requests();
    // Three requests: the lookup with the stored key, the login after the timeout, and the lookup
    // with NEWKEY. A hard stop, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(Item(requests.at(0), "s"), "OLD&KEY"); // encoded: the key adds no parameter
    EXPECT_TRUE(IsLogin(requests.at(1)));
    EXPECT_EQ(Item(requests.at(1), "password"), cPassword);
    // The suffix is removed before sending; the expected value comes from the same GetBaseCall, so
    // the check is that the base call is sent, not how it is formed.
    EXPECT_EQ(Item(requests.at(2), "callsign"), FUtils.GetBaseCall("DL1ABC/P"));
    EXPECT_EQ(FResult.Name, "Hans (Jo)");
    EXPECT_EQ(FResult.Address, "Hans (Jo) Meier\r\nHauptstr. 1\r\n 53111");
    EXPECT_EQ(FResult.Grid, "JO30QL");
    EXPECT_EQ(FResult.Dok, "G01");
    const QString stored = ConfigIni->ReadString("CallBook", "CbQRZCQKey", "");
    // The renewed key has replaced the old one in the settings, in protected form; the plain key
    // must not be readable in the file.
    EXPECT_TRUE(IsProtectedText(stored));
    EXPECT_EQ(UnprotectText(stored), "NEWKEY");

    // A timeout right after the new login is not retried again.
    FServer.SetHandler([](const TRequest &r) {
        // The error text is in lower case here and in mixed case above; both must be recognised as
        // a timeout.
        return Xml(IsLogin(r) ? "<Key>NEWKEY</Key>" : "<Error>session timeout</Error>");
    });
    EXPECT_FALSE(FUtils.LookupQRZCQ("DL1ABC", FResult, FError, true));
    EXPECT_EQ(FError, "QRZCQ: session timeout right after login");
    // Three requests from above and three new ones: the lookup with the stored NEWKEY, one login
    // and one more lookup. Without the limit of one retry, this handler would keep the client
    // logging in for ever.
    EXPECT_EQ(FServer.Requests().size(), 6);
}

TEST_F(CallbookTest, QrzcqAnswersAndFailures)
{
    SetLogin("CbQRZCQUser", "CbQRZCQPass");
    const struct
    {
        const char *loginAnswer;
        const char *lookupAnswer;
        bool found;
        const char *error;
    } cases[] = {
        {"<Error>Wrong password</Error>", "", false, "Wrong password"},
        {"<Session/>", "", false, "Tag \"<Key>\" not found!"},
        {"<Key>K</Key>", "<Error>Not found: DL1ABC</Error>", false, ""},
        {"<Key>K</Key>", "<name>Anna Schmidt</name><qth>Ulm</qth>", true, ""},
    };
    for (const auto &c : cases) {
        // The key lives in the settings and not in the object, so a new TdmUtils alone would still
        // reuse the key of the round before and skip the login under test.
        ConfigIni->WriteString("CallBook", "CbQRZCQKey", "");
        TdmUtils utils;
        FServer.SetHandler([&](const TRequest &r) {
            return Xml(QString::fromUtf8(IsLogin(r) ? c.loginAnswer : c.lookupAnswer));
        });
        EXPECT_EQ(utils.LookupQRZCQ("DL1ABC", FResult, FError, true), c.found) << c.loginAnswer;
        // An unknown call returns false with an empty error text, so a caller must go by the
        // return value and not by whether there is a message.
        EXPECT_EQ(FError, c.error) << c.loginAnswer;
        if (c.found) {
            EXPECT_EQ(FResult.Name, "Anna");
        }
    }
}

TEST_F(CallbookTest, ZorvanErrorsAndTokenRenewal)
{
    SetLogin("CbZorvanUser", "CbZorvanPass");
    FSecrets << "tok-123";
    const QByteArray denied = R"({"detail":"Token expired"})";
    // The expected texts for 401 and 403 are built with the client's own ZorvanErrorText. They
    // check which status, title and body go into the message, with a line break added to the body,
    // and not its wording. An empty JSON object with status 200 counts as found.
    const struct
    {
        int loginStatus;
        const char *loginBody;
        int lookupStatus;
        QByteArray lookupBody;
        bool found;
        QString error;
    } cases[] = {
        {200, R"({"token":"tok-123"})", 200, "{}", true, ""},
        {200, R"({"token":"tok-123"})", 404, "{}", false, "Callsign not found"},
        {200, R"({"token":"tok-123"})", 200, "<html>", false, "Unexpected response from Zorvan"},
        {200, R"({"token":"tok-123"})", 401, denied, false,
         ZorvanErrorText(401, "Lookup failed", QString::fromUtf8(denied) + "\r\n")},
        {200, R"({"other":1})", 200, "{}", false, "Token not found in the Zorvan response!"},
        {403, R"({"detail":"Wrong password"})", 200, "{}", false,
         ZorvanErrorText(403, "Login failed", "{\"detail\":\"Wrong password\"}\r\n")},
    };
    for (const auto &c : cases) {
        // A new object has no token, so each case starts with a login.
        TdmUtils utils;
        utils.ConsoleDebugLevel = [] { return 3; };
        // The server is shared by all cases; without this the count of four below would include
        // requests of earlier ones.
        FServer.ClearRequests();
        FServer.SetHandler([&](const TRequest &r) {
            if (r.method == "POST" && r.path == ZorvanLoginPath)
                return TResponse{c.loginStatus, {{"Content-Type", "application/json"}}, c.loginBody};
            const bool bearer = r.Header("Authorization") == "Bearer tok-123";
            const bool path = r.method == "GET" && r.path == "/api/v2/callbook/DL1ABC" && r.query == "app=HAVRIK";
            // A lookup with a wrong token, path or query gets status 400, which no case expects,
            // so a mistake in the request shows up as a wrong result.
            return TResponse{bearer && path ? c.lookupStatus : 400, {{"Content-Type", "application/json"}},
                             c.lookupBody};
        });
        EXPECT_EQ(utils.LookupZorvan("DL1ABC", FResult, FError), c.found) << c.lookupStatus;
        EXPECT_EQ(FError, c.error) << c.lookupStatus;
        if (c.lookupStatus == 401) { // the token was renewed once: two logins, two lookups
            // The 401 makes the client drop its token, log in and ask once more. The second 401 is
            // final, and its text becomes the error.
            EXPECT_EQ(FServer.Requests().size(), 4);
        }
    }
    TdmUtils utils;
    EXPECT_FALSE(utils.LookupZorvan("", FResult, FError));
    EXPECT_EQ(FError, "Callsign field empty!");
}

TEST(CallbookXmlTest, TagValueAndQrzReaders)
{
    // The tag is given with its brackets. The value runs up to the matching end tag and is
    // trimmed; without an end tag, or without the tag, the result is empty.
    EXPECT_EQ(CallbookXmlTagValue("<a><name> Jo </name>", "<name>"), "Jo");
    EXPECT_EQ(CallbookXmlTagValue("<name>Jo", "<name>"), "");
    EXPECT_EQ(CallbookXmlTagValue("<qth>X</qth>", "<name>"), "");
    EXPECT_EQ(QrzcqGreetingName("Anna Schmidt"), "Anna");
    // A second word is kept only when it is set off as a nickname by quotes or brackets. The plain
    // second name in "Hans Peter Meier" is dropped.
    EXPECT_EQ(QrzcqGreetingName("Hans 'Jo' Meier"), "Hans 'Jo'");
    EXPECT_EQ(QrzcqGreetingName("Hans Peter Meier"), "Hans");
    TQRZSession session;
    TQRZCallbook callbook;
    // The Session element counts only under a QRZDatabase root, and the cut-off document in the
    // next check fails as well.
    EXPECT_FALSE(QrzParseAnswer("<Other><Session/></Other>", session, callbook));
    EXPECT_FALSE(QrzParseAnswer("<QRZDatabase>", session, callbook));
    EXPECT_TRUE(QrzParseAnswer(QrzAnswer("<Key>K</Key>", "<Callsign><fname>Al</fname><attn>c/o B</attn>"
                                                         "<addr1>1 Rd</addr1><addr2>Town</addr2><state>CT</state>"
                                                         "<zip>1</zip><nickname>Ally</nickname></Callsign>"),
                               session, callbook));
    // A nickname wins over fname as the greeting name, but the address still begins with fname.
    EXPECT_EQ(callbook.Name, "Ally");
    // The attn text gets its own line, and the state follows the town after a comma. Parts that
    // are absent, here the surname, leave no stray blank.
    EXPECT_EQ(callbook.Address, "Al\r\nc/o B\r\n1 Rd\r\nTown, CT 1");
}

// A callbook address of plain http on another computer gets neither the
// password nor the session key; the message names the setting to change.
// Nobody runs a Zorvan service for this program: a new user has no address,
// and a lookup sends nothing, tries no login and names the setting to fill.
TEST_F(CallbookTest, ZorvanWithoutAnAddressSendsNothing)
{
    ConfigIni->WriteString("Callbook", "ZorvanHost", QString());
    // A complete login is stored, so the refusal can only be due to the missing address.
    SetLogin("CbZorvanUser", "CbZorvanPass");
    EXPECT_EQ(TdmUtils::ZorvanHost(), QString());
    TdmUtils utils;
    EXPECT_FALSE(utils.LookupZorvan("W1AW", FResult, FError));
    EXPECT_EQ(FError, QStringLiteral("The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."));
    // A direct login makes the same check as the lookup, so neither way gets as far as a request.
    EXPECT_FALSE(utils.LoginZorvan(FError));
    EXPECT_EQ(FError, QStringLiteral("The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."));
    EXPECT_TRUE(FServer.Requests().isEmpty());
}

TEST_F(CallbookTest, NoLoginOrKeyLeavesForAPlainHttpHost)
{
    TFakeProxy proxy;
    // The host below is not the local server, so FServer alone could not notice a request to it.
    // With the fake proxy in between, a connection attempt would be counted there.
    UseProgramProxy(proxy);
    const struct
    {
        const char *service, *hostKey, *userKey, *passKey;
    } cases[] = {
        {"QRZ", "QRZHost", "CbQRZUser", "CbQRZPass"},
        {"QRZCQ", "QRZCQHost", "CbQRZCQUser", "CbQRZCQPass"},
        {"Zorvan", "ZorvanHost", "CbZorvanUser", "CbZorvanPass"},
    };
    for (const auto &c : cases) {
        ConfigIni->WriteString("Callbook", c.hostKey, "http://callbook.example.org");
        // The login must be complete, otherwise the lookup would stop at the empty password and
        // never reach the check of the address.
        SetLogin(c.userKey, c.passKey);
        TdmUtils utils;
        const QString service = QString::fromLatin1(c.service);
        const bool found = service == "QRZ"     ? utils.LookupQRZ("W1AW", FResult, FError)
                           : service == "QRZCQ" ? utils.LookupQRZCQ("W1AW", FResult, FError, true)
                                                : utils.LookupZorvan("W1AW", FResult, FError);
        EXPECT_FALSE(found) << c.service;
        // Looks for the sentence inside the message, so a service may put its own text around it.
        // The name of the host key is part of the sentence and differs for each service.
        EXPECT_TRUE(FError.contains(QStringLiteral("Not sent: a password or key goes only over an encrypted "
                                                   "connection. Change [Callbook] ")
                                    + QLatin1String(c.hostKey) + QStringLiteral(" to an https:// address.")))
            << c.service << ": " << FError.toStdString();
    }
    // Checked after all three services: no connection was opened at all, so the refusal comes
    // before any traffic and not after a first request.
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(FServer.Requests().isEmpty());
}

} // namespace
