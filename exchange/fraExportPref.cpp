/*
 * The form on which the user picks the export columns with their widths and headings. The
 * constructor finds three controls for each row of ExportColumnDefs and keeps them under the row's
 * index; loading, saving and ChosenColumns then walk the same index. LoadExportPref fills the
 * controls from the settings and SaveExportPref writes them back, while ChosenColumns reads the
 * screen only.
 */
#include "exchange/fraExportPref.h"

#include "ui_fraExportPref.h"

#include "core/MyIni.h"
#include "platform/HavrikError.h"

TfraExportPref::TfraExportPref(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::TfraExportPref>())
{
    ui->setupUi(this);
    for (size_t i = 0; i < ExportColumnDefs.size(); ++i) {
        const TExportColumnDef &def = ExportColumnDefs[i];
        // The edit fields are found by name: WCallSign leads to edtWCallSign for the width and
        // edtWCallSign1 for the heading.
        const QString width = QStringLiteral("edt") + QLatin1String(def.WidthKey);
        // findChild matches case exactly, and the check box names vary (chkexDate, chkExCont,
        // chkProfile), so the table must spell each one as the form does.
        FBoxes[i] = findChild<QCheckBox *>(QLatin1String(def.CheckBox));
        FWidths[i] = findChild<QLineEdit *>(width);
        FHeadings[i] = findChild<QLineEdit *>(width + QLatin1Char('1'));
        // Failing here lets the other methods use the pointers without a null test.
        if (!FBoxes[i] || !FWidths[i] || !FHeadings[i])
            throw EHavrikError(QStringLiteral("The export column form lacks the controls of ") + QLatin1String(def.Key));
    }
}

TfraExportPref::~TfraExportPref() = default;

QCheckBox *TfraExportPref::chkAscTime() const { return ui->chkAscTime; }
QCheckBox *TfraExportPref::chkAutoColumn() const { return ui->chkAutoColumn; }

void TfraExportPref::LoadExportPref()
{
    // Without settings the controls keep the state that setupUi gave them.
    if (!ConfigIni)
        return;
    const QString section = QLatin1String(cExportSection);
    for (size_t i = 0; i < ExportColumnDefs.size(); ++i) {
        const TExportColumnDef &def = ExportColumnDefs[i];
        const QString widthKey = QLatin1String(def.WidthKey);
        FBoxes[i]->setChecked(ConfigIni->ReadBool(section, QLatin1String(def.Key), def.On));
        FWidths[i]->setText(ConfigIni->ReadString(section, widthKey, QLatin1String(def.Width)));
        // The default applies when the key is missing.
        FHeadings[i]->setText(ConfigIni->ReadString(section, widthKey + QLatin1Char('1'), QLatin1String(def.Heading)));
    }
    ui->chkAscTime->setChecked(ConfigIni->ReadBool(section, QLatin1String(cAscTimeKey), false));
    ui->chkAutoColumn->setChecked(ConfigIni->ReadBool(section, QLatin1String(cAutoColumnKey), false));
}

TExportColumnFlags TfraExportPref::ChosenColumns() const
{
    // Takes the ticks as they stand, saved or not. The automatic column width is not part of these
    // flags; callers reach it through chkAutoColumn.
    TExportColumnFlags flags;
    for (size_t i = 0; i < FBoxes.size(); ++i)
        flags.On[i] = FBoxes[i]->isChecked();
    flags.AscTime = ui->chkAscTime->isChecked();
    return flags;
}

void TfraExportPref::SaveExportPref()
{
    if (!ConfigIni)
        return;
    const QString section = QLatin1String(cExportSection);
    // One write to disk for the whole choice, not one per key.
    const bool cached = ConfigIni->GetCacheUpdates();
    // The former mode is remembered rather than assumed off, so a caller that already caches goes
    // on doing so afterwards.
    ConfigIni->SetCacheUpdates(true);
    try {
        for (size_t i = 0; i < ExportColumnDefs.size(); ++i) {
            const TExportColumnDef &def = ExportColumnDefs[i];
            const QString widthKey = QLatin1String(def.WidthKey);
            // These are the keys LoadExportPref reads, and LoadExportColumnFlags reads the Boolean
            // ones, so a renamed key has to change in all of them.
            ConfigIni->WriteBool(section, QLatin1String(def.Key), FBoxes[i]->isChecked());
            ConfigIni->WriteString(section, widthKey, FWidths[i]->text());
            ConfigIni->WriteString(section, widthKey + QLatin1Char('1'), FHeadings[i]->text());
        }
        ConfigIni->WriteBool(section, QLatin1String(cAscTimeKey), ui->chkAscTime->isChecked());
        ConfigIni->WriteBool(section, QLatin1String(cAutoColumnKey), ui->chkAutoColumn->isChecked());
    } catch (...) {
        // Restores the mode on failure too; otherwise the shared ConfigIni would go on caching the
        // writes of other code.
        ConfigIni->SetCacheUpdates(cached);
        throw;
    }
    // Switching the cache off again writes the pending keys.
    ConfigIni->SetCacheUpdates(cached);
}
