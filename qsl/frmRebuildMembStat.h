#pragma once
// Rebuilds the club numbers (and the clubs' store texts) of the whole log
// from the club tables, all chosen clubs in one transaction.
#include "qsl/Club.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class frmRebuildMembStat;
}

class TfrmRebuildMembStat : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRebuildMembStat(QWidget *owner = nullptr);
    ~TfrmRebuildMembStat() override;

    void FormShow();
    void btnStartClick();
    void FormClose();

    // The statements of one club (nr "1" .. "5") on the data module's Q in
    // the running trQ. Raises on a field outside the settings dialog's lists
    // or a since text that is no date.
    void RebuildClub(const TClub &club, const QString &nr, const QString &since);
    // The value written into the store field; the joined club row is "c".
    static QString StoreTextSql(const TClub &club);
    // The statement texts, for the engine of the run.
    static QStringList RebuildClubSql(const TClub &club, const QString &nr, const QString &since);
    // Test hook: called inside the run's transaction after each club.
    static inline std::function<void()> AfterClubRebuilt;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::frmRebuildMembStat> ui;
};
