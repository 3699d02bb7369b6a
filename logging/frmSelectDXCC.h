// Picks a DXCC entity by its prefix from the country table. The caller
// stores the dialog in frmSelectDXCC while it is shown, presets edtPrefix
// and reads the chosen prefix back from it after OK.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSelectDXCC;
}
class QTableView;
class TSQLQuery;

class TfrmSelectDXCC : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectDXCC(QWidget *owner = nullptr);
    ~TfrmSelectDXCC() override;
    Ui::TfrmSelectDXCC *Form() const { return ui.get(); }

    void FormCreate();
    void FormShow();
    // The active page's grid goes to the first prefix that begins with the
    // typed text, or to its last row when none does.
    void edtPrefixChange();
    void btnApplyClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TSQLQuery *ActiveQuery() const;
    QTableView *ActiveGrid() const;
    bool LayoutLoading = false;
    std::unique_ptr<Ui::TfrmSelectDXCC> ui;
};

inline TfrmSelectDXCC *frmSelectDXCC = nullptr;
