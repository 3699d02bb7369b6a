#pragma once
// The ADIF import window on an open log of either engine, with the DXCC
// module, a temporary home for the error files and boxes answered by script.
#include "data/dmDXCC.h"
#include "exchange/frmAdifImport.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TAdifImportTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TdmData::RunImportJob = nullptr;
        TdmData::LogOpenHooks = {};
        TOpenDataModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        Dm->UserHomeDir = Home.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        Quiet([&] {
            Form.reset();
            Dxcc.reset();
        });
        TOpenDataModuleTest::TearDown();
    }

    // A control of the window, found by its name as the user sees it.
    template <typename T> T *W(const char *name) const
    {
        T *w = Form ? Form->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char *label) const { return W<QLabel>(label)->text(); }
    void Tick(const char *box, bool on = true) { W<QCheckBox>(box)->setChecked(on); }
    QString Status() const { return W<QStatusBar>("sb")->currentMessage(); }

    // A new import window, as the log window opens it.
    TfrmAdifImport &OpenWindow()
    {
        Form = std::make_unique<TfrmAdifImport>();
        Form->show();
        return *Form;
    }
    QString WriteAdif(const QString &name, const QByteArray &bytes)
    {
        const QString path = Home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Runs one import of path in the open window (a new one when none).
    void Import(const QString &path)
    {
        if (!Form)
            OpenWindow();
        W<QLabel>("lblFileName")->setText(path);
        Quiet([&] { W<QPushButton>("btnImport")->click(); });
    }
    QString ErrorFile() const { return Dm->UserHomeDir + Form->ErrorFileName; }
    QByteArray ErrorFileText() const
    {
        QFile f(ErrorFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Rows joined by line ends, readable in a failure.
    std::string Table(const QString &sql) { return Rows(sql).join(u'\n').toStdString(); }
    QString BandsTable() const { return IsSqlite() ? QStringLiteral("bands") : QStringLiteral("havrik_common.bands"); }
    // The QSO table's indexes with their columns, one a line.
    std::string QsoIndexes()
    {
        return Table(IsSqlite() ? QStringLiteral("SELECT name, lower(sql) FROM sqlite_master WHERE type = 'index' AND "
                                                 "tbl_name = 'havrik_main' ORDER BY name")
                                : QStringLiteral("SELECT index_name, column_name, seq_in_index FROM "
                                                 "information_schema.statistics WHERE table_schema = DATABASE() AND "
                                                 "table_name = 'havrik_main' ORDER BY 1, 3"));
    }
    int QsoCount() { return Rows(QStringLiteral("SELECT count(*) FROM havrik_main")).value(0).toInt(); }
    // A trigger of the log that makes the engine refuse a QSO of call REFUSED.
    void RefuseCallRefused()
    {
        if (IsSqlite())
            Exec(QStringLiteral("CREATE TRIGGER refuse_last BEFORE INSERT ON havrik_main WHEN NEW.callsign = 'REFUSED' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        else
            Exec(QStringLiteral("CREATE TRIGGER refuse_last BEFORE INSERT ON havrik_main FOR EACH ROW BEGIN "
                                "IF NEW.callsign = 'REFUSED' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; "
                                "END IF; END"));
    }

    QTemporaryDir Home;
    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TfrmAdifImport> Form;
};
