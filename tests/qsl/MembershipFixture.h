#pragma once
// The report-import fixture with the membership module in place, for the
// jobs that read its lists.
#include "qsl/dmMembership.h"
#include "tests/qsl/QslImportFixture.h"

class TMembershipFixture : public TQslImportTest
{
protected:
    void BeforeOpenLog() override
    {
        Membership = std::make_unique<TdmMembership>();
        dmMembership = Membership.get();
    }
    void TearDown() override
    {
        dmMembership = nullptr;
        Membership.reset();
        TQslImportTest::TearDown();
    }

    std::unique_ptr<TdmMembership> Membership;
};
