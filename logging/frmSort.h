// The sort dialog of the log window: reloads the first page of the QSO
// list newest first, oldest first or by callsign. It stays open after a
// reload until it is closed.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSort;
}

class TfrmSort : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSort(QWidget *owner = nullptr);
    ~TfrmSort() override;

    void FormShow();
    void btnDateTimeClick();
    void btnDateTimeClickAsc();
    void btnCallClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // sortOrder: 0 date order, 1 callsign order; sql: the first page.
    void Reload(int sortOrder, const QString &sql);
    std::unique_ptr<Ui::TfrmSort> ui;
};
