// The quick search of the log window: replaces the QSO list by the QSOs
// whose date, callsign, name or QTH match a text, or, on a list the filter
// produced, moves to the first matching row of it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSearch;
}

class TfrmSearch : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSearch(QWidget *owner = nullptr);
    ~TfrmSearch() override;

    Ui::TfrmSearch *Form() const { return ui.get(); }

    void FormShow();
    // Stores the settings; the dialog always closes.
    bool FormCloseQuery();
    void btnSearchClick();
    void cmbSearchChange();
    // True when the key was consumed (Enter searches).
    bool edtTextKeyPress(int key);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadSettings();
    void SaveSettings();
    // The list shows a result of the filter dialog: the search only moves
    // the cursor.
    bool LocateMode() const;
    std::unique_ptr<Ui::TfrmSearch> ui;
};
