// Outcome of starting an outside program a test needs (a database server, a
// hamlib daemon), and the rule for what a test does when it is not there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

class TRequirement
{
public:
    enum class Kind { Ready, Missing, Failed };

    static TRequirement Ready() { return {Kind::Ready, {}}; }
    // The program is not installed: a skip on a developer's machine.
    static TRequirement Missing(std::string message) { return {Kind::Missing, std::move(message)}; }
    // Installed but did not come up: always a failure.
    static TRequirement Failed(std::string message) { return {Kind::Failed, std::move(message)}; }

    bool IsReady() const { return kind == Kind::Ready; }

    Kind kind;
    std::string message;
};

// CI sets CI=true; there every peer program must be present, so a missing one
// fails instead of hiding tests behind a skip.
inline bool InCI()
{
    const char *ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// Use in a TEST body or a fixture's SetUp: skips (outside CI) or fails the
// test unless the requirement is ready.
#define HAVRIK_REQUIRE(expr)                                                              \
    do {                                                                                  \
        const ::TRequirement havrikReq_ = (expr);                                         \
        if (havrikReq_.kind == ::TRequirement::Kind::Missing && !::InCI())                \
            GTEST_SKIP() << havrikReq_.message;                                           \
        if (havrikReq_.kind == ::TRequirement::Kind::Missing)                             \
            FAIL() << havrikReq_.message << " (CI is set: a missing program is an error)"; \
        if (havrikReq_.kind == ::TRequirement::Kind::Failed)                              \
            FAIL() << havrikReq_.message;                                                 \
    } while (false)
