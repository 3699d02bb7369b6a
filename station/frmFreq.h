// The log's band table: edges, segments and transverter offsets per band.
// Rows are only changed here, never added or deleted.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmFreq;
}

class TfrmFreq : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFreq(QWidget *owner = nullptr);
    ~TfrmFreq() override;
    Ui::TfrmFreq *Form() const { return ui.get(); }

    // Creates the list, shows it modally and frees it.
    static void Run(QWidget *owner = nullptr);

    void FormShow();
    void FormClose();
    // Reopens the list; a band given: stands on its row.
    void RefreshBandGrid(const QString &band);
    void btnChangeClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmFreq> ui;
    class QStyledItemDelegate *FreqDelegate = nullptr; // "####0.000;;"
    bool Closed = false;
};

inline TfrmFreq *frmFreq = nullptr;
