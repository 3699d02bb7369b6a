#include "tests/support/Requirement.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

// Run only as a child by the next test: its outcome is what it checks.
TEST(RequirementProbe, DISABLED_Outcome)
{
    const QByteArray kind = qgetenv("HAVRIK_PROBE_KIND");
    HAVRIK_REQUIRE(kind == "missing" ? TRequirement::Missing("probe: program missing")
                                     : TRequirement::Failed("probe: program failed"));
    ADD_FAILURE() << "not reached";
}

// A missing program skips outside CI and fails in CI; a program that does
// not come up fails everywhere.
TEST(RequirementProbe, MissingSkipsOutsideCiAndFailsInCi)
{
    struct TCase
    {
        const char *kind;
        const char *ci; // nullptr: unset
        int exitCode;
        const char *output;
    };
    const TCase cases[] = {
        {"missing", nullptr, 0, "[  SKIPPED ]"},
        {"missing", "true", 1, "CI is set"},
        {"failed", nullptr, 1, "probe: program failed"},
        {"failed", "true", 1, "probe: program failed"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " CI=" + (c.ci ? c.ci : "(unset)"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HAVRIK_PROBE_KIND", c.kind);
        env.remove("CI");
        if (c.ci)
            env.insert("CI", c.ci);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=RequirementProbe.DISABLED_Outcome", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.contains(c.output)) << out.toStdString();
        EXPECT_FALSE(out.contains("not reached")) << out.toStdString();
    }
}
