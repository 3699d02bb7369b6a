#pragma once
// The report-import fixture with the DXCC module over the shipped country
// files, which a new log imports: calls resolve to their entities.
#include "data/dmDXCC.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "tests/qsl/QslImportFixture.h"

class TDxccLogTest : public TQslImportTest
{
protected:
    void BeforeOpenLog() override
    {
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        TdmData::RunImportJob = [](int job, const QString &, const QString &dir, const QString &) {
            if (job == 1)
                ImportReferenceTables(dir);
        };
    }
    void TearDown() override
    {
        TdmData::RunImportJob = nullptr;
        TQslImportTest::TearDown();
        Quiet([&] { Dxcc.reset(); });
    }

    // The log window's list: the QSOs that where selects, in id order.
    void OpenList(const QString &where = QStringLiteral("1 = 1"))
    {
        Dm->qHAVRIK->Close();
        Dm->trHAVRIK->Rollback();
        Dm->qHAVRIK->SetSQL(QStringLiteral("SELECT * FROM havrik_main WHERE ") + where
                            + QStringLiteral(" ORDER BY id_havrik_main"));
        Dm->trHAVRIK->StartTransaction();
        Dm->qHAVRIK->Open();
    }

    std::unique_ptr<TdmDXCC> Dxcc;
};
