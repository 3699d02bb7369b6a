// The job window's reference-data jobs on both engines: the reference tables
// from a folder, the country-file and DOK archives and the membership lists
// from fake servers on 127.0.0.1.
#include "core/Version.h"
#include "data/dmDXCC.h"
#include "tests/qsl/MembershipFixture.h"
#include "tests/qsl/JobFiles.h"
#include "tests/support/LocalHttpServer.h"

namespace {

// Tests the jobs that renew the country, IOTA and DOK data, from a folder and from a server on
// this machine, and the messages of downloads without a host. MakeSource builds a complete folder,
// RunWindow runs one job, and the tests then compare tables, copied files and boxes. The country
// module must exist before the log opens and is released after the base class has shut down. The
// files named here are copied from the program's own set; the IOTA list is missing because the
// tests write theirs.
const char *const cShippedFiles[] = {"Country.tab",   "CountryDel.tab", "Exceptions.tab", "CallResolution.tbl",
                                     "AreaQX4LM.tbl", "Ambiguous.tbl"};

// Holds the country module and the source folder for one test. The recorder is shared by all runs
// in a test, so loops compare its size before and after a run.
class TRefJobsTest : public TMembershipFixture
{
protected:
    void BeforeOpenLog() override
    {
        // The module is made before the hook is set, because the hook reaches it through the
        // global dmDXCC. The base class is called last, when both are ready.
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        TMembershipFixture::BeforeOpenLog();
    }
    void TearDown() override
    {
        // The base class goes first, while the country module is still there for whatever it shuts
        // down.
        TMembershipFixture::TearDown();
        // The next suite's log open must not ask the freed country module.
        TdmData::LogOpenHooks.LoadDxccRefArray = nullptr;
        Quiet([&] { Dxcc.reset(); });
    }
    // The shipped country files, one entity with ADIF number 0, a "%" line
    // and a small IOTA list, in Src.
    void MakeSource()
    {
        const QString shipped = Dm->HomeDir + QStringLiteral("ctyfiles/");
        // The file is written anew before lines are added to it, so a second call gives a fresh
        // folder and not doubled lines.
        for (const char *name : cShippedFiles)
            Write(Src.filePath(QLatin1String(name)), Bytes(shipped + QLatin1String(name)));
        // The ninth field, the ADIF number, is 0: such a line belongs in the country file but not
        // in dxcc_ref.
        Write(Src.filePath(S("Country.tab")), "QQ9|Nowhere|EU|0.0|1.00N|1.00E|1|1|0||\n", true);
        // The percent sign stands for a letter and is expanded by the import, giving AX9Z, MX9Z,
        // ZX9Z and so on.
        Write(Src.filePath(S("CallResolution.tbl")), "%X9Z|Testland|EU|0.0|1.00N|1.00E|1|1|230||\n", true);
        Write(Src.filePath(S("iota.tbl")), "EU-001|Island one|DL\n"
                                           "EU-002|Island two|DL|DL/P\n"
                                           "EU-003|Island three|DL|DL0\n"
                                           "EU-004|short line\n");
    }
    // The folder matters only to the job that imports from one; download jobs are run without it.
    void RunWindow(int job, const QString &dir = QString())
    {
        Window = std::make_unique<TfrmImportProgress>();
        Window->ImportType = job;
        Window->SourceDir = dir;
        Out = Quiet([&] { Window->exec(); });
    }
    QString Table(const char *name) const { return CommonTableNameFor(GetParam(), QLatin1String(name)); }
    QString Count(const char *table, const QString &where = QString())
    {
        return QueryValue(Dm->MainCon, QStringLiteral("SELECT count(*) FROM ") + Table(table) + where);
    }

    std::unique_ptr<TdmDXCC> Dxcc;
    QTemporaryDir Src;
    TMessageDlgRecorder Boxes;
    std::string Out;
};

TEST_P(TRefJobsTest, ReferenceTablesFromAFolder)
{
    MakeSource();
    Write(Src.filePath(S("lotw1.txt")), "OK1NEW\n");
    // The source folder has no MASTER.SCP at first, so this one must outlast the import, both on
    // disk and in the loaded calls.
    Write(Dm->HomeDir + S("MASTER.SCP"), "OK1OLD\n");
    Quiet([&] { Dm->LoadSCPCalls(); });
    RunWindow(1, Src.path());
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());

    const QString dxcc = Dm->HomeDir + S("dxcc_data/");
    const QByteArray country = Bytes(dxcc + S("country.tab"));
    EXPECT_TRUE(country.contains("QQ9|Nowhere|")) << "a line with ADIF 0 stays in the country table";
    EXPECT_EQ(Count("dxcc_ref", S(" WHERE name = 'Nowhere'")), S("0"));
    EXPECT_EQ(Count("dxcc_ref", S(" WHERE deleted = 1 AND pref NOT LIKE '%*'")), S("0"));
    // Goes with the check above, which would also hold if the table had no deleted entities at
    // all.
    EXPECT_NE(Count("dxcc_ref", S(" WHERE deleted = 1")), S("0"));
    for (char c : {'A', 'M', 'Z'})
        EXPECT_TRUE(country.contains(QByteArray(1, c) + "X9Z|Testland|")) << c;
    // The exact count catches a letter left out or repeated, which the three samples above could
    // miss.
    EXPECT_EQ(country.count("X9Z|Testland|"), 27);

    EXPECT_EQ(Rows(S("SELECT iota_nr, island_name, dxcc_ref, pref FROM ") + Table("iota_list")
                   + S(" ORDER BY iota_nr")),
              (QStringList{S("EU-001|Island one|DL|"), S("EU-002|Island two|DL|DL.*/P"),
                           S("EU-003|Island three|DL|DL0")}));
    EXPECT_NE(Out.find("EU-004|short line"), std::string::npos) << Out;

    EXPECT_TRUE(Dm->UsesLoTW(S("OK1NEW")));
    EXPECT_EQ(Bytes(Dm->HomeDir + S("MASTER.SCP")), QByteArray("OK1OLD\n"));
    EXPECT_TRUE(Dm->GetSCPCalls(S("1OL")).contains(S("OK1OLD")));

    // Now the folder has the file, and the lookups must change without a call to LoadSCPCalls from
    // the test: the job reloads the calls and drops the old ones.
    Write(Src.filePath(S("MASTER.SCP")), "OK2NEW\n");
    RunWindow(1, Src.path());
    EXPECT_TRUE(Dm->GetSCPCalls(S("2NE")).contains(S("OK2NEW")));
    EXPECT_FALSE(Dm->GetSCPCalls(S("1OL")).contains(S("OK1OLD")));
}

// A required file missing: its name in a box, and no table or file replaced.
TEST_P(TRefJobsTest, MissingRequiredFileReplacesNothing)
{
    MakeSource();
    // A complete import first, so that there is something to lose when the next ones fail.
    RunWindow(1, Src.path());
    const QString refs = Count("dxcc_ref");
    const QByteArray country = Bytes(Dm->HomeDir + S("dxcc_data/country.tab"));
    for (const char *name : {"Ambiguous.tbl", "iota.tbl"}) {
        // Brings back the file that the previous round removed, so that just one is missing each
        // time.
        MakeSource();
        // A line the first import did not have. If the country file were replaced before the
        // missing name is noticed, the comparison below would show it.
        Write(Src.filePath(S("Country.tab")), "ZZ9|Other|EU|0.0|1.00N|1.00E|1|1|0||\n", true);
        QFile::remove(Src.filePath(QLatin1String(name)));
        const size_t boxes = Boxes.Calls().size();
        RunWindow(1, Src.path());
        ASSERT_EQ(Boxes.Calls().size(), boxes + 1) << name;
        EXPECT_TRUE(Boxes.Last().Text.contains(QLatin1String(name))) << Boxes.Last().Text.toStdString();
        EXPECT_FALSE(Window->isVisible());
        EXPECT_EQ(Count("dxcc_ref"), refs) << name;
        // The three valid lines of the IOTA list from the first import.
        EXPECT_EQ(Count("iota_list"), S("3")) << name;
        EXPECT_EQ(Bytes(Dm->HomeDir + S("dxcc_data/country.tab")), country) << name;
    }
}

// Jobs 2 and 10: an archive from the server, unpacked and (2) imported; the
// version stamp from the server only when it is a strict date; failures
// keep what was there.
TEST_P(TRefJobsTest, CountryAndDokArchivesFromTheServer)
{
    MakeSource();
    QList<QPair<QString, QByteArray>> files;
    for (const char *name : cShippedFiles)
        files << qMakePair(QString::fromLatin1(name), Bytes(Src.filePath(QLatin1String(name))));
    // A different island from those of MakeSource, so the table shows that the data came out of
    // the archive.
    files << qMakePair(S("iota.tbl"), QByteArray("EU-009|Island nine|DL\n"));
    const QByteArray archive = TarGz(files);
    // This and the status below are captured by reference, so the test can change the answers
    // while the server runs.
    QByteArray version = "2026-12-20";
    int archiveStatus = 200;
    TLocalHttpServer http([&](const TLocalHttpServer::TRequest &r) {
        if (r.path == "/havrik-cnty-files/havrik-cty.tar.gz")
            return TLocalHttpServer::TResponse{archiveStatus, {}, archiveStatus == 200 ? archive : "no"};
        if (r.path == "/havrik-cnty-files/ver.dat")
            return TLocalHttpServer::TResponse{200, {}, version};
        if (r.path == "/havrik/doks.tar.gz")
            return TLocalHttpServer::TResponse{archiveStatus, {},
                                               archiveStatus == 200 ? TarGz({{S("dok.csv"), "A01;Aachen\n"}}) : ""};
        return TLocalHttpServer::TResponse{404, {}, "not here"};
    });
    ConfigIni->WriteString(S("Program"), S("RefDataHost"), http.BaseUrl());
    // The slash at the end is deliberate: the server knows only /havrik/doks.tar.gz, so an address
    // joined with a double slash would get 404. The other host is given without a slash.
    ConfigIni->WriteString(S("Program"), S("DOKDataHost"), http.BaseUrl() + S("/"));
    const QString cty = Dm->HomeDir + S("ctyfiles/");
    // Removed so that a stamp found later can only come from the job; Bytes gives "<missing>" for
    // an absent file.
    QFile::remove(cty + S("ver.dat"));

    // As long as a real date, but its last character is no digit. The stamp is refused, while the
    // tables are still imported and no box appears.
    version = "2026-12-2x";
    RunWindow(2);
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Bytes(cty + S("ver.dat")), QByteArray("<missing>"));
    EXPECT_EQ(Rows(S("SELECT iota_nr FROM ") + Table("iota_list")), QStringList{S("EU-009")});
    EXPECT_TRUE(Bytes(Dm->HomeDir + S("dxcc_data/country.tab")).contains("QQ9|Nowhere|"));

    version = "2026-12-20";
    RunWindow(2);
    EXPECT_EQ(Bytes(cty + S("ver.dat")), QByteArray("2026-12-20"));

    RunWindow(10);
    EXPECT_EQ(Bytes(Dm->HomeDir + S("dok_data/dok.csv")), QByteArray("A01;Aachen\n"));

    // Taken after the good runs, to show that an error page is not saved over an archive that is
    // already there.
    const QByteArray keptArchive = Bytes(cty + S("havrik-cty.tar.gz"));
    const QByteArray keptDok = Bytes(Dm->HomeDir + S("dok_data/doks.tar.gz"));
    // The version file is still served during these failures, so each box must come from the
    // archive's own status.
    for (int status : {404, 500}) {
        archiveStatus = status;
        for (int job : {2, 10}) {
            const size_t boxes = Boxes.Calls().size();
            RunWindow(job);
            ASSERT_EQ(Boxes.Calls().size(), boxes + 1) << job << " " << status;
            EXPECT_EQ(Boxes.Last().DlgType, mtError);
            EXPECT_TRUE(Boxes.Last().Text.contains(QString::number(status))) << Boxes.Last().Text.toStdString();
            EXPECT_FALSE(Window->isVisible());
        }
        EXPECT_EQ(Bytes(cty + S("havrik-cty.tar.gz")), keptArchive);
        EXPECT_EQ(Bytes(cty + S("ver.dat")), QByteArray("2026-12-20"));
        EXPECT_EQ(Bytes(Dm->HomeDir + S("dok_data/doks.tar.gz")), keptDok);
        EXPECT_EQ(Rows(S("SELECT iota_nr FROM ") + Table("iota_list")), QStringList{S("EU-009")});
    }
}

// No host of ours is published: until the user fills one in, each download
// says which setting is empty and asks nobody.
TEST_P(TRefJobsTest, WithoutTheirHostsTheDownloadsAskNobodyAndNameTheSetting)
{
    EXPECT_FALSE(HasHomePage());
    EXPECT_EQ(TfrmImportProgress::RefDataHost(), QString());
    EXPECT_EQ(TfrmImportProgress::DOKDataHost(), QString());
    EXPECT_EQ(TdmMembership::MembershipHost(), QString());

    const QString refData = S("The host of the reference-data downloads is not set: fill in the setting "
                              "[Program] RefDataHost.");
    // Gives job 9 a list to fetch, so that the missing host is what stops it. The file must still
    // be absent at the end.
    Membership->FilesToUpdate = {Dm->MembersDir + S("agcw.txt")};
    const struct
    {
        int job;
        // Jobs 2 and 5 use the same setting and differ only in the first line. The text for job 9
        // has no such line and names a setting in another section.
        QString text;
    } cases[] = {
        {2, S("Can not download the country files:\r\n") + refData},
        {5, S("Can not download the QSL managers:\r\n") + refData},
        {10, S("Can not download the DOK data:\r\nThe host of the DOK data download is not set: fill in the "
               "setting [Program] DOKDataHost.")},
        {9, S("The host of the club-list downloads is not set: fill in the setting [Clubs] MembershipHost.")},
    };
    const QString cty = Dm->HomeDir + S("ctyfiles/");
    // An old stamp that a failed job must not touch, since a newer one would make the old country
    // files look up to date.
    Write(cty + S("ver.dat"), "2020-01-01");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.job);
        const size_t boxes = Boxes.Calls().size();
        RunWindow(c.job);
        ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
        EXPECT_EQ(Boxes.Last().Text, c.text);
        EXPECT_EQ(Boxes.Last().DlgType, mtError);
        EXPECT_FALSE(Window->isVisible());
    }
    EXPECT_EQ(Bytes(cty + S("ver.dat")), QByteArray("2020-01-01"));
    // No archive may be left behind, not even an empty one, when there was no host to ask.
    EXPECT_FALSE(QFile::exists(cty + S("havrik-cty.tar.gz")));
    EXPECT_FALSE(QFile::exists(Dm->HomeDir + S("dok_data/doks.tar.gz")));
    EXPECT_FALSE(QFile::exists(Dm->MembersDir + S("agcw.txt")));
}

HAVRIK_DATA_MODULE_ENGINES(TRefJobsTest);

} // namespace
