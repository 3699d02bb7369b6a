// The "Filter" dialog of the log window: up to 35 criteria, an order, a
// grouping and NOT; OK reopens the QSO list on the statement and records
// the filter's parts in the data module.
#pragma once

#include "logging/FilterCriteria.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class TfrmFilter;
}
class QLineEdit;

class TfrmFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFilter(QWidget *owner = nullptr);
    ~TfrmFilter() override;
    Ui::TfrmFilter *Form() const { return ui.get(); }

    // After a successful OK the whole statement; empty when no criterion.
    QString FilterSql;
    // Set by the opener: at show time a filter file is loaded and applied.
    bool LoadAndApply = false;

    void FormCreate();
    void FormShow();
    void btnOKClick();
    void btClearClick();
    void btnSelectDXCCClick();
    void btnSaveClick();
    void btnLoadClick();
    void cmbBandSelectorChange();
    void edtCallSignChange();
    void edtLocatorChange(QLineEdit *edit, bool exactly);
    void chkRememberChange();
    // The controls as criteria (DateTo as shown, today when empty).
    TFilterInput Input() const;

    // The filter files (frmFilter_Files.cpp): the criteria as an INI file;
    // saving over a file keeps the sections and keys it does not write.
    // Load reads every key with its default and does not check that the
    // file exists.
    void SaveFilter(const QString &file);
    void LoadFilter(const QString &file);
    // "FilterSettings.fil" in the program's home folder.
    static QString RememberedFilterFile();
    // The five clubs of the membership lists (name, description); an empty
    // name: not defined. Until the membership module exists, none is.
    static inline std::function<std::vector<std::pair<QString, QString>>()> Clubs;
    // The file dialogs of Save and Load; tests answer them.
    static inline std::function<QString(QWidget *owner, bool save, const QString &dir)> ChooseFilterFile;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *NumberEdit(TFilterNumberField field) const;
    std::unique_ptr<Ui::TfrmFilter> ui;
};
