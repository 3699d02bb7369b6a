// A certificate authority made at run time for HTTPS tests, with a server
// certificate for 127.0.0.1 and localhost that it signed, plus a second,
// unrelated authority with its own server certificate (a server the
// client must refuse). PEM files in a temporary folder that lives as long
// as the object; nothing is shipped or committed.
//
//     TTestCertificates certs;
//     THttpClient::SetTestCaFile(certs.CaFile());
//     TLocalHttpServer https;
//     https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
#pragma once

#include <QString>
#include <QTemporaryDir>

class TTestCertificates
{
public:
    TTestCertificates(); // throws std::runtime_error when OpenSSL fails
    TTestCertificates(const TTestCertificates &) = delete;
    TTestCertificates &operator=(const TTestCertificates &) = delete;

    QString CaFile() const { return path("ca.pem"); }
    QString ServerCertFile() const { return path("server.pem"); }
    QString ServerKeyFile() const { return path("server.key"); }
    // Signed by the other authority, same names.
    QString RogueCertFile() const { return path("rogue.pem"); }
    QString RogueKeyFile() const { return path("rogue.key"); }

private:
    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};
