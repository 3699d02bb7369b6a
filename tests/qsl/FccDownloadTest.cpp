// The ZIP download thread against a local HTTP server serving archives the
// test builds with libarchive.
#include "qsl/FccDownload.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestZip.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

QByteArray Read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cancels right after the request, before its checks.
class TCancelAfterRequest : public TFccDownload
{
public:
    using TFccDownload::TFccDownload;

protected:
    void AfterRequest() override { Cancel(); }
};

class FccDownloadTest : public ::testing::Test
{
protected:
    QString Dir() const { return Temp.path(); }
    QString ZipFile() const { return Temp.filePath(S("l_amat.zip")); }
    QString Url(const char *path) const { return Http.BaseUrl() + S(path); }
    // Polls the thread as its owner does until it reaches state 2 or 3.
    static int Finish(TFccDownload &d)
    {
        const QDeadlineTimer deadline(30000);
        while (d.State < 2 && !deadline.hasExpired())
            QThread::msleep(5);
        d.wait();
        return d.State;
    }
    QTemporaryDir Temp;
    // Outlives the server, whose handlers may still read it.
    std::atomic<bool> Release{false};
    TLocalHttpServer Http;
};

TEST_F(FccDownloadTest, ArchiveIsSavedAndTheMemberUnpacked)
{
    const QByteArray en = "EN|100|||K1ABC|...\n";
    const QByteArray zip = ZipArchive({{"sub/EN.dat", "wrong one"}, {"../EN.dat", "outside"}, {"EN.dat", en}});
    Http.Route("GET", "/download/pub/uls/complete/l_amat.zip", [&](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "application/zip"}}, zip};
    });
    // The target folder given without a separator.
    const QString target = Temp.filePath(S("ctyfiles"));
    TFccDownload d(Url("/download/pub/uls/complete/l_amat.zip"), ZipFile(), target, S("EN.dat"));
    EXPECT_EQ(d.TargetDir, target + S("/"));
    EXPECT_EQ(d.State, 0);
    d.SetProxy(QString(), QString(), QString(), QString());
    d.start();
    ASSERT_EQ(Finish(d), 2) << d.ErrorText().toStdString();
    EXPECT_EQ(d.ErrorText(), QString());
    EXPECT_EQ(d.BytesReceived, zip.size());
    EXPECT_EQ(Read(ZipFile()), zip);
    EXPECT_EQ(Read(target + S("/EN.dat")), en);
    // Nothing outside the target folder or below it, no temporary files.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{S("ctyfiles"), S("l_amat.zip")}));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{S("EN.dat")});
}

TEST_F(FccDownloadTest, FailuresEndInStateThreeWithTheirText)
{
    // Not found.
    {
        TFccDownload d(Url("/missing.zip"), ZipFile(), Dir(), S("EN.dat"));
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_EQ(d.ErrorText(), S("Download failed: HTTP 404 Not Found"));
        EXPECT_FALSE(QFile::exists(ZipFile()));
        EXPECT_FALSE(QFile::exists(ZipFile() + S(".part")));
    }
    // An archive without the member stays on disk.
    const QByteArray other = ZipArchive({{"HD.dat", "HD|1\n"}, {"sub/EN.dat", "EN|1\n"}});
    Http.Route("GET", "/other.zip", [&](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {}, other};
    });
    {
        TFccDownload d(Url("/other.zip"), ZipFile(), Dir() + S("/"), S("EN.dat"));
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_EQ(d.ErrorText(), S("EN.dat is not in ") + ZipFile());
        EXPECT_EQ(Read(ZipFile()), other);
        EXPECT_FALSE(QFile::exists(Dir() + S("/EN.dat")));
    }
    // Not an archive at all: the reader's message.
    Http.Route("GET", "/text.zip", [&](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {}, "no zip here"};
    });
    {
        TFccDownload d(Url("/text.zip"), ZipFile(), Dir(), S("EN.dat"));
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_FALSE(d.ErrorText().isEmpty());
        EXPECT_FALSE(d.ErrorText().contains(S(" is not in "))) << d.ErrorText().toStdString();
    }
    // Cancelled after the transfer, before the checks.
    {
        TCancelAfterRequest d(Url("/other.zip"), ZipFile(), Dir(), S("EN.dat"));
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_EQ(d.ErrorText(), S("Cancelled"));
    }
}

// A small archive may unpack into a huge member: one above the limit is
// refused before anything is written, and so is an archive above it.
TEST_F(FccDownloadTest, AMemberOrArchiveAboveTheLimitIsRefusedAndNothingIsLeft)
{
    const QByteArray en(100000, 'A'); // a few hundred bytes deflated
    const QByteArray zip = ZipArchive({{"EN.dat", en}});
    ASSERT_LT(zip.size(), 4096);
    Http.Route("GET", "/big.zip", [&](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {}, zip};
    });
    const QString target = Temp.filePath(S("ctyfiles"));
    {
        TFccDownload d(Url("/big.zip"), ZipFile(), target, S("EN.dat"));
        d.MaxBytes = 65536;
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_EQ(d.ErrorText(), S("EN.dat in ") + ZipFile() + S(" is larger than 65536 bytes: not unpacked"));
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    {
        TFccDownload d(Url("/big.zip"), ZipFile(), target, S("EN.dat"));
        d.MaxBytes = en.size(); // at the limit itself it is taken
        d.start();
        ASSERT_EQ(Finish(d), 2) << d.ErrorText().toStdString();
        EXPECT_EQ(Read(target + S("/EN.dat")), en);
    }
    QFile::remove(ZipFile());
    {
        TFccDownload d(Url("/big.zip"), ZipFile(), target, S("EN.dat"));
        d.MaxBytes = zip.size() - 1;
        d.start();
        ASSERT_EQ(Finish(d), 3);
        EXPECT_TRUE(d.ErrorText().startsWith(S("Download failed: the answer is larger than")))
            << d.ErrorText().toStdString();
        EXPECT_FALSE(QFile::exists(ZipFile()));
        EXPECT_FALSE(QFile::exists(ZipFile() + S(".part")));
    }
}

TEST_F(FccDownloadTest, CancelDuringTheTransferFailsTheRequest)
{
    Http.Route("GET", "/slow.zip", [&](const TLocalHttpServer::TRequest &) {
        // Holds the answer back until the test has cancelled.
        const QDeadlineTimer deadline(20000);
        while (!Release && !deadline.hasExpired())
            QThread::msleep(5);
        return TLocalHttpServer::TResponse{200, {}, ZipArchive({{"EN.dat", "EN|1\n"}})};
    });
    TFccDownload d(Url("/slow.zip"), ZipFile(), Dir(), S("EN.dat"));
    d.start();
    ASSERT_TRUE(Http.WaitForRequests(1, 10000));
    EXPECT_EQ(d.State, 0);
    d.Cancel();
    ASSERT_EQ(Finish(d), 3);
    Release = true;
    EXPECT_TRUE(d.ErrorText().startsWith(S("Download failed: "))) << d.ErrorText().toStdString();
    EXPECT_FALSE(QFile::exists(Dir() + S("/EN.dat")));
}

} // namespace
