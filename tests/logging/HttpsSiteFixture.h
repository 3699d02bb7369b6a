// The QSO window fixture with a local HTTPS site that the program's web
// client trusts, for the checks that ask a site of their own.
#pragma once

#include "platform/net/HttpClient.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

class THttpsSiteTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        THttpClient::SetTestCaFile(Certs.CaFile());
        Site.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
    }
    void TearDown() override
    {
        THttpClient::SetTestCaFile(QString());
        TQsoWindowTest::TearDown();
    }
    // "127.0.0.1:<port>", as the host settings take it.
    QString SiteHost() const { return QStringLiteral("127.0.0.1:") + QString::number(Site.Port()); }

    TTestCertificates Certs;
    TLocalHttpServer Site;
};
