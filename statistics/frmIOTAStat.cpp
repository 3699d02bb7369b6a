/*
 * Writes a text report of the IOTA references in the log, grouped by continent, and saves it on
 * request. FormShow restores the last confirmation type and calls ShowStatistic, which the check
 * box and the combo box also trigger later. ShowStatistic builds one SQL condition per continent
 * and uses it twice, first for the list and then for the count. The memo is the only store of the
 * result: saving reads its text back.
 */
#include "statistics/frmIOTAStat.h"
#include "ui_frmIOTAStat.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"

#include <QFileDialog>
#include <QShowEvent>

namespace {
const QString cSection = QStringLiteral("IOTA");
}

TfrmIOTAStat::TfrmIOTAStat(QWidget *owner) : TStatDialog(owner), ui(std::make_unique<Ui::TfrmIOTAStat>())
{
    ui->setupUi(this);
    FillCfmTypeCombo(ui->cmbCfmType);
    dlgSave = NewSaveDialog(this, QStringLiteral("Text files (*.txt)"), QStringLiteral("txt"));
    connect(ui->chkOnlyCFM, &QCheckBox::toggled, this, [this] { RunGuarded(this, [this] { chkOnlyCFMChange(); }); });
    connect(ui->cmbCfmType, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [this] { cmbCfmTypeChange(); }); });
    ConnectGuarded(ui->btnSave, this, [this] { btnSaveClick(); });
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TfrmIOTAStat::~TfrmIOTAStat() = default;

void TfrmIOTAStat::FormCreate()
{
    Continents = {QStringLiteral("EU"), QStringLiteral("AF"), QStringLiteral("AN"), QStringLiteral("AS"),
                  QStringLiteral("NA"), QStringLiteral("OC"), QStringLiteral("SA")};
    dmUtils->RestoreWindowPlacement(this);
}

void TfrmIOTAStat::FormShow()
{
    // A stored type outside 0 to cCfmTypeCount - 1 falls back to 6, so the combo box is given a
    // valid index.
    int type = ConfigIni->ReadInteger(cSection, QStringLiteral("LastStat"), 6);
    if (type < 0 || type >= cCfmTypeCount)
        type = 6;
    ui->cmbCfmType->setCurrentIndex(type);
    // Called explicitly because setting the combo index reports nothing when the index is
    // unchanged, and its handler does nothing while the check box is off.
    ShowStatistic();
}

void TfrmIOTAStat::FormCloseQuery()
{
    dmUtils->StoreWindowPlacement(this);
}

void TfrmIOTAStat::cmbCfmTypeChange()
{
    // The type enters the query only when unconfirmed references are left out, so otherwise the
    // report would come out the same.
    if (ui->chkOnlyCFM->isChecked())
        ShowStatistic();
}

void TfrmIOTAStat::chkOnlyCFMChange()
{
    ShowStatistic();
}

QString TfrmIOTAStat::GetCfmCondition(int type) const
{
    return CfmTypeCondition(type);
}

void TfrmIOTAStat::ShowStatistic()
{
    ui->mIOTA->clear();
    int type = ui->cmbCfmType->currentIndex();
    if (type < 0)
        type = 6;
    ConfigIni->WriteInteger(cSection, QStringLiteral("LastStat"), type);
    const bool onlyConfirmed = ui->chkOnlyCFM->isChecked();
    // For "EU" the pattern is EU-%, giving "where iota like" and that quoted pattern; with the
    // check box on, the confirmation condition and "and" come before it.
    auto whereFor = [&](const QString &continent) {
        const QString pattern = QStringLiteral("iota like ") + QuoteSqlString(continent + QStringLiteral("-%"));
        return QStringLiteral("where ") + (onlyConfirmed ? GetCfmCondition(type) + QStringLiteral(" and ") : QString())
               + pattern;
    };

    QStringList lines;
    for (const QString &continent : Continents) {
        TSQLQuery *list = dmSqlStat->OpenIotaList(whereFor(continent));
        try {
            for (; !list->Eof(); list->Next())
                lines << list->Fields(0)->AsString() + QLatin1Char('\t') + list->Fields(1)->AsString();
        } catch (...) {
            // The query belongs to dmSqlStat, so it is closed on failure too before the error
            // travels on.
            dmSqlStat->CloseList();
            throw;
        }
        dmSqlStat->CloseList();
        // The blank line follows each continent, even one without references.
        lines << QString();
    }
    lines << QStringLiteral("------------------");
    // The continent patterns exclude one another, so adding the counts takes no reference twice.
    qint64 total = 0;
    for (const QString &continent : Continents) {
        const int count = dmSqlStat->CountIota(whereFor(continent));
        lines << continent + QStringLiteral(" islands: ") + QString::number(count);
        total += count;
    }
    lines << QStringLiteral("-------------------") << QStringLiteral("Total: ") + QString::number(total);
    ui->mIOTA->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList TfrmIOTAStat::ReportLines() const
{
    return ui->mIOTA->toPlainText().split(QLatin1Char('\n'));
}

void TfrmIOTAStat::btnSaveClick()
{
    const QString file = RunSaveDialog(dlgSave);
    if (!file.isEmpty())
        SaveTextLines(file, ReportLines());
}
