// The three windows opened as their menu entries will open them: created
// with an owner, shown modally, filled at once, closed and freed.
#include "statistics/frmDXCCStat.h"
#include "statistics/frmIOTAStat.h"
#include "statistics/frmWAZITUStat.h"
#include "tests/statistics/StatFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Runs the statistics windows inside a real modal loop and reads them while they are open. One QSO
// carries a value for each report, so a single log fills them all. RunModal hands the open dialog
// to the caller's check and then closes it; the test deletes each window itself, before the owner
// goes.
class TOpenedModallyTest : public TStatTest
{
protected:
    // Runs the dialog modally; what reads it runs inside the dialog's loop.
    void RunModal(QDialog *dialog, const std::function<void(QDialog *)> &read)
    {
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        // exec blocks, so the check has to come from a timer served by the dialog's own loop. It
        // asks again every 10 ms, for up to 10 seconds, until the dialog is the active modal
        // widget. A std::function is used because the lambda passes itself on by name.
        std::function<void()> look = [&] {
            if (QApplication::activeModalWidget() == dialog) {
                read(dialog);
                seen = true;
                dialog->reject();
            } else if (clock.elapsed() < 10000) {
                QTimer::singleShot(10, look);
            }
        };
        QTimer::singleShot(0, look);
        dialog->exec();
        // Without this, a dialog that closed early would pass with its content unread.
        EXPECT_TRUE(seen) << dialog->objectName().toStdString();
    }
};

TEST_P(TOpenedModallyTest, GridsAndReportFilledOnOpening)
{
    Qso({{S("waz"), S("5")}, {S("itu"), S("8")}, {S("cont"), S("'NA'")}, {S("state"), S("'CA'")},
         {S("iota"), S("'NA-001'")}, {S("qsl_r"), S("'Q'")}});
    QWidget owner;
    {
        auto *window = new TfrmDXCCStat(&owner);
        RunModal(window, [](QDialog *d) {
            EXPECT_EQ(GridRows(Child<QTableWidget>(d, "grdDXCCStat")).value(1), S("K|United States|      |  Q   |      "));
        });
        delete window;
    }
    // Indexed by StatKind: the waz, itu, cont and state values of the QSO, in that order.
    const char *rows[] = {"5||Q||Q", "8||Q||Q", "NA||Q||Q", "CA, California||Q||Q"};
    for (int kind = 0; kind < 4; ++kind) {
        auto *window = new TfrmWAZITUStat(&owner);
        window->StatKind = kind;
        RunModal(window, [&](QDialog *d) {
            EXPECT_TRUE(GridRows(Child<QTableWidget>(d, "grdStat")).contains(S(rows[kind]))) << kind;
        });
        delete window;
    }
    auto *window = new TfrmIOTAStat(&owner);
    RunModal(window, [](QDialog *d) {
        // The four leading breaks are the empty groups EU, AF, AN and AS, which come before NA.
        EXPECT_TRUE(Child<QPlainTextEdit>(d, "mIOTA")->toPlainText().startsWith(S("\n\n\n\nNA-001\tK1XYZ\n")));
    });
    delete window;
}

HAVRIK_DATA_MODULE_ENGINES(TOpenedModallyTest);

} // namespace
