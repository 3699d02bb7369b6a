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
    void BeforeOpenLog() override { StartDxccModule(); }
    void TearDown() override
    {
        TQslImportTest::TearDown();
        StopDxccModule();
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
};
