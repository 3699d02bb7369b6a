#pragma once
// The column dialog the log window shows before every ADIF or HTML export;
// OK stores the choice in [Export], Cancel leaves it as it was.
#include <QDialog>

#include <memory>

class TfraExportPref;

namespace Ui {
class TfrmExportPref;
}

class TfrmExportPref : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmExportPref(QWidget *owner = nullptr);
    ~TfrmExportPref() override;

    TfraExportPref *fraExportPref1() const;

    void FormShow();
    void btnOKClick();
    void btnReSetClick();
    void chkAutoColumnChange();

    // The state the next Re/Set All gives every box; it lasts for the run.
    static inline bool ReSetState = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void HideAllEdits(bool hide);
    void HideWidthEdits(bool hide);
    // The export that follows is an HTML export (the log window's choice).
    bool ForHtml() const;

    std::unique_ptr<Ui::TfrmExportPref> ui;
};
