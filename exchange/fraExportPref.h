#pragma once
// The export column choice in [Export]: a check box, an HTML width and an
// HTML heading per column, the export order and automatic HTML widths.
// Shown in the column dialog before every export and on a preferences page.
#include "exchange/ExportColumns.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLineEdit;

namespace Ui {
class TfraExportPref;
}

class TfraExportPref : public QWidget
{
    Q_OBJECT

public:
    explicit TfraExportPref(QWidget *owner = nullptr);
    ~TfraExportPref() override;

    // From and to ConfigIni, each missing key at its default.
    void LoadExportPref();
    void SaveExportPref();
    // The columns and order as ticked now.
    TExportColumnFlags ChosenColumns() const;

    QCheckBox *ColumnBox(int column) const { return FBoxes[static_cast<size_t>(column)]; }
    QLineEdit *WidthEdit(int column) const { return FWidths[static_cast<size_t>(column)]; }
    QLineEdit *HeadingEdit(int column) const { return FHeadings[static_cast<size_t>(column)]; }
    QCheckBox *chkAscTime() const;
    QCheckBox *chkAutoColumn() const;

private:
    std::unique_ptr<Ui::TfraExportPref> ui;
    std::array<QCheckBox *, ecColumnCount> FBoxes{};
    std::array<QLineEdit *, ecColumnCount> FWidths{};
    std::array<QLineEdit *, ecColumnCount> FHeadings{};
};
