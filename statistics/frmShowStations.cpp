/*
 * Shows a list of text lines in a memo and saves them to a file. SetLines joins the lines into the
 * memo and Lines splits them again, so the memo is the only copy and a save writes what it holds
 * at that moment.
 */
#include "statistics/frmShowStations.h"
#include "ui_frmShowStations.h"

#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"

#include <QFileDialog>

TfrmShowStations::TfrmShowStations(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmShowStations>())
{
    ui->setupUi(this);
    QFont font = ui->m->font();
    // The hint only steers font substitution towards a fixed-pitch face; the family set in the
    // form stays.
    font.setStyleHint(QFont::Monospace);
    ui->m->setFont(font);
    dlgSave = NewSaveDialog(this, QStringLiteral("Text files (*.txt)"), QStringLiteral("txt"));
    ConnectGuarded(ui->btnSave, this, [this] { btnSaveClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmShowStations::~TfrmShowStations() = default;

void TfrmShowStations::SetLines(const QStringList &lines)
{
    ui->m->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmShowStations::ShowModal(QWidget *owner, const QStringList &lines)
{
    // The dialog lives on the stack, so it is destroyed as soon as exec returns.
    TfrmShowStations stations(owner);
    stations.SetLines(lines);
    stations.exec();
}

QStringList TfrmShowStations::Lines() const
{
    return ui->m->toPlainText().split(QLatin1Char('\n'));
}

QPlainTextEdit *TfrmShowStations::Memo() const
{
    return ui->m;
}

void TfrmShowStations::btnSaveClick()
{
    const QString file = RunSaveDialog(dlgSave);
    if (!file.isEmpty())
        SaveTextLines(file, Lines());
}
