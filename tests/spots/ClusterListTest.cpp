// The cluster server list and its entry dialog on both engines, and the
// node password kept protected in the table and in the settings file.
#include "core/MyIni.h"
#include "data/SqlCursor.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/net/TelnetClient.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/dmDXCluster.h"
#include "spots/frmDXCluster.h"
#include "spots/frmDXClusterList.h"
#include "tests/data/OpenDataModule.h"
#include "tests/data/TestQueries.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Drives the server list, its entry dialog and the cluster window through their real buttons, and
// compares the result with the table, the settings file and the console. A test first arms an
// answer for the next modal dialog and then clicks the button that opens it, because the click
// does not return until the dialog is closed. List, dialog and window share one dataset,
// Dm->qDXClusters, whose current record is the chosen node. Child finds widgets by object name and
// reports a missing one, but still returns null.
template <class T>
T *Child(const QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ClusterListTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        // Keeps the periodic database ping from running between the steps of a test.
        Dm->tmrDBPing->stop();
        Module = std::make_unique<TdmDXCluster>();
        dmDXCluster = Module.get();
    }
    void TearDown() override
    {
        // The list and the window go first, while the cluster module and its global pointer are
        // still valid; the base class closes the data modules last.
        List.reset();
        Window.reset();
        frmDXCluster = nullptr;
        Module.reset();
        dmDXCluster = nullptr;
        TOpenDataModuleTest::TearDown();
    }
    // Opens the list as the cluster window does, without its event loop.
    TfrmDXClusterList *OpenList(const QString &select = QString())
    {
        // The new list is built before the old one is destroyed by the assignment. Widget pointers
        // taken from an earlier list are dead after this call and must be looked up again.
        List = std::make_unique<TfrmDXClusterList>();
        List->SetDescriptionToSelect(select);
        List->show();
        return List.get();
    }
    // Reads the shared dataset's current record, not the grid, so it shows which node the list's
    // code has left selected.
    QString Current(const char *column = "description") const
    {
        return Dm->qDXClusters->FieldByName(QString::fromLatin1(column))->AsString();
    }
    // Asks the database with a query of its own, so the answer does not depend on the dataset's
    // position or on rows it has already loaded.
    QStringList Column(const QString &select) const
    {
        return QueryRows(Dm->MainCon, select);
    }
    // Answers the entry dialog that the next click opens.
    void EnterNode(const QStringList &fields, bool ok = true)
    {
        // This only registers the answer, so it has to come before the click. The lambda copies
        // fields and ok because it runs after EnterNode has returned. EntryDialogs lets a test
        // verify that the dialog really opened.
        WhenModal<TfrmNewDXCluster>([fields, ok](TfrmNewDXCluster *d) {
            const char *edits[] = {"edtDescription", "edtAddress", "edtPort", "edtUserName", "edtPassword"};
            // A shorter list leaves the remaining edits as the dialog filled them: three fields
            // change description, address and port and keep user name and password.
            for (int i = 0; i < 5 && i < fields.size(); ++i)
                Child<QLineEdit>(d, edits[i])->setText(fields[i]);
            Child<QPushButton>(d, ok ? "btnOK" : "btnCancel")->click();
        }, &EntryDialogs);
    }

    std::unique_ptr<TdmDXCluster> Module;
    std::unique_ptr<TfrmDXClusterList> List;
    std::unique_ptr<TfrmDXCluster> Window;
    int EntryDialogs = 0;
};

TEST_P(ClusterListTest, OpensOnTheNodeOfTheClusterFieldWhateverItsLetterCase)
{
    OpenList(QStringLiteral("oh8X"));
    EXPECT_EQ(Current(), QStringLiteral("OH8X"));
    QTableView *grid = Child<QTableView>(List.get(), "dbgrdDXClusterList");
    // RecNo counts from 1 and grid rows from 0, so record 1 is row 0.
    EXPECT_EQ(grid->currentIndex().row(), int(Dm->qDXClusters->RecNo()) - 1);
    for (const char *hidden : {"id_dxclusters", "dxcuser", "dxcpass"})
        EXPECT_TRUE(grid->isColumnHidden(Dm->dsrDXCluster->FieldColumn(QString::fromLatin1(hidden)))) << hidden;
    EXPECT_FALSE(grid->isColumnHidden(Dm->dsrDXCluster->FieldColumn(QStringLiteral("address"))));

    // Without a match the list stands on its first row.
    OpenList(QStringLiteral("no such node"));
    EXPECT_EQ(Current(), QStringLiteral("DB0SUE-7"));
}

TEST_P(ClusterListTest, EditAndCancelBothStayOnTheNodeAndARowClickMarksApply)
{
    OpenList(QStringLiteral("OH8X"));
    QPushButton *apply = Child<QPushButton>(List.get(), "btnApply");
    EXPECT_FALSE(apply->font().bold());

    // The typed address differs from the stored oh8x.net, so a cancel that saved anything would
    // show.
    EnterNode({QStringLiteral("OH8X"), QStringLiteral("oh8x.example"), QStringLiteral("8001")}, false);
    Child<QPushButton>(List.get(), "btnEdit")->click();
    EXPECT_EQ(EntryDialogs, 1);
    EXPECT_EQ(Current(), QStringLiteral("OH8X"));
    EXPECT_EQ(Current("address"), QStringLiteral("oh8x.net"));
    EXPECT_FALSE(apply->font().bold()) << "cancel chooses nothing";

    // The apostrophe would end a quoted SQL text if it were not escaped. It has to survive both
    // the update and the search that returns to the edited node.
    EnterNode({QStringLiteral("OH8X it's"), QStringLiteral("oh8x.example"), QStringLiteral("8001")});
    Child<QPushButton>(List.get(), "btnEdit")->click();
    EXPECT_EQ(EntryDialogs, 2);
    EXPECT_EQ(Current(), QStringLiteral("OH8X it's"));
    EXPECT_EQ(Current("port"), QStringLiteral("8001"));
    EXPECT_TRUE(apply->font().bold());

    OpenList();
    apply = Child<QPushButton>(List.get(), "btnApply");
    // The click handler is called directly in place of a mouse click. On the newly opened list it
    // alone must turn Apply bold and green.
    List->dbgrdDXClusterListCellClick();
    EXPECT_TRUE(apply->font().bold());
    EXPECT_EQ(apply->palette().color(QPalette::ButtonText), QColor(0x00, 0x80, 0x00));
}

TEST_P(ClusterListTest, ANewNodeIsTheChosenOneForApplyAndDeleteAsksFirst)
{
    OpenList(QStringLiteral("Zorvan"));
    QTableView *grid = Child<QTableView>(List.get(), "dbgrdDXClusterList");
    // Sorted first and last, so neither the first row nor the end of the list
    // passes for the new one.
    for (const QString &description : {QStringLiteral("zzz last"), QStringLiteral("AAA first")}) {
        EnterNode({description, QStringLiteral("node.example"), QStringLiteral("7300")});
        Child<QPushButton>(List.get(), "btnNew")->click();
        EXPECT_EQ(Current(), description);
        EXPECT_EQ(grid->currentIndex().row(), int(Dm->qDXClusters->RecNo()) - 1);
        EXPECT_TRUE(Child<QPushButton>(List.get(), "btnApply")->font().bold());
    }
    // Two nodes were added to the three already in the table, which makes five.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from ") + CommonTableName(QStringLiteral("dxclusters"))),
              QStringList{"5"});

    TMessageDlgRecorder boxes;
    // Answers are used in order: the first Delete gets No and must leave the node, the second gets
    // Yes and removes it.
    boxes.Answer({mrNo, mrYes});
    Child<QPushButton>(List.get(), "btnDelete")->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Question ..."));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Do you really want to delete this dxcluster?"));
    EXPECT_EQ(boxes.Last().Buttons, mbYesNo);
    EXPECT_EQ(boxes.Last().DefaultButton, mbNo);
    EXPECT_EQ(Current(), QStringLiteral("AAA first"));
    Child<QPushButton>(List.get(), "btnDelete")->click();
    EXPECT_EQ(Column(QStringLiteral("select description from ") + CommonTableName(QStringLiteral("dxclusters"))
                     + QStringLiteral(" where description like 'AAA%'")),
              QStringList{});
}

TEST_P(ClusterListTest, ThePasswordIsStoredProtectedAndNeverReachesTheConsole)
{
    const QString secret = QStringLiteral("Tajne-heslo.42");
    // Debug level 1 prints the statements to standard output. The check for INSERT INTO further
    // down proves that they were printed; without it, not finding the password would mean nothing.
    Dm->DebugLevel = 1;
    OpenList();
    ::testing::internal::CaptureStdout();
    EnterNode({QStringLiteral("Local"), QStringLiteral("127.0.0.1"), QStringLiteral("7300"), QStringLiteral("OK1XX"),
               secret});
    Child<QPushButton>(List.get(), "btnNew")->click();
    // The second password is the first with a "2" added, so one search for the shorter text
    // catches both.
    EnterNode({QStringLiteral("Local"), QStringLiteral("127.0.0.1"), QStringLiteral("7301"), QStringLiteral("OK1XX"),
               secret + QStringLiteral("2")});
    // Edit works on the current record, so the dataset is placed on the new node first.
    ASSERT_TRUE(Dm->LocateRecord(Dm->qDXClusters, QStringLiteral("description"), QStringLiteral("Local"), true, true));
    Child<QPushButton>(List.get(), "btnEdit")->click();
    const std::string console = ::testing::internal::GetCapturedStdout();
    Dm->DebugLevel = 0;
    EXPECT_EQ(EntryDialogs, 2);
    EXPECT_NE(console.find("INSERT INTO"), std::string::npos) << "the statements are on the console";
    EXPECT_EQ(console.find(secret.toStdString()), std::string::npos) << console;
    EXPECT_EQ(console.find(ProtectMarker), std::string::npos) << "not even protected";

    const QStringList stored = Column(QStringLiteral("select dxcpass from ")
                                      + CommonTableName(QStringLiteral("dxclusters"))
                                      + QStringLiteral(" where description='Local'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(IsProtectedText(stored[0]));
    EXPECT_FALSE(stored[0].contains(secret));
    EXPECT_EQ(Dm->qDXClusters->FieldByName(QStringLiteral("port"))->AsString(), QStringLiteral("7301"));

    // The window takes the chosen node with its password in the clear and
    // writes only the protected form to the settings file.
    Window = std::make_unique<TfrmDXCluster>();
    // Stops the timer so that no reconnect starts on its own during the test.
    Window->Watchdog.stop();
    Window->show();
    // Registered before btnSelectClick, which opens the list modally. The handler moves the shared
    // dataset to the node and accepts, and the window then takes over that record.
    WhenModal<TfrmDXClusterList>([](TfrmDXClusterList *d) {
        EXPECT_TRUE(dmData->LocateRecord(dmData->qDXClusters, QStringLiteral("description"), QStringLiteral("Local"),
                                         true, true));
        d->accept();
    });
    Window->btnSelectClick();
    EXPECT_EQ(Window->NodePasswordText(), secret + QStringLiteral("2"));
    // Closing the window writes the settings, so they can be read only after this.
    Window->close();
    const QString pass = ConfigIni->ReadString(QStringLiteral("DXCluster"), QStringLiteral("Pass"), QString());
    EXPECT_TRUE(IsProtectedText(pass));
    EXPECT_EQ(UnprotectText(pass), secret + QStringLiteral("2"));
    QFile cfg(ConfigIni->IniFileName);
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QByteArray onDisk = cfg.readAll();
    // Finding the description shows that the node was really written to disk, which gives the
    // missing password its meaning.
    EXPECT_TRUE(onDisk.contains("Desc=Local"));
    EXPECT_FALSE(onDisk.contains(secret.toUtf8()));
}

TEST_P(ClusterListTest, APasswordStoredInTheClearEarlierStillLogsIn)
{
    TLocalTelnetServer node;
    node.SetGreeting("login: ");
    // A direct INSERT goes past the entry dialog, so the password lands in the table unprotected.
    // The port is the one the local server is listening on.
    Exec(QStringLiteral("INSERT INTO ") + CommonTableName(QStringLiteral("dxclusters"))
         + QStringLiteral(" (description,address,port,dxcuser,dxcpass) VALUES ('Old node','127.0.0.1','")
         + QString::number(node.Port()) + QStringLiteral("','OK1XX','plain-pw')"));
    Window = std::make_unique<TfrmDXCluster>();
    Window->Watchdog.stop();
    Window->show();
    WhenModal<TfrmDXClusterList>([](TfrmDXClusterList *d) {
        // The name is searched in lower case and must still find 'Old node'.
        EXPECT_TRUE(dmData->LocateRecord(dmData->qDXClusters, QStringLiteral("description"), QStringLiteral("old node"),
                                         true, true));
        d->accept();
    });
    Window->btnSelectClick();
    Window->btnTelConnectClick(false);
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 1; }));
    node.Send("password: ");
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 2; }));
    EXPECT_EQ(node.Lines().at(1).Text, QByteArray("plain-pw"));

    // The next save of the settings holds it protected.
    Window->close();
    const QString pass = ConfigIni->ReadString(QStringLiteral("DXCluster"), QStringLiteral("Pass"), QString());
    EXPECT_TRUE(IsProtectedText(pass));
}

HAVRIK_DATA_MODULE_ENGINES(ClusterListTest);

} // namespace
