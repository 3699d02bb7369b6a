// "Auto mark QSL": gives the QSOs of the filtered list that deserve a paper
// card a QSL-sent code in one pass; first QSOs with a station (or, by
// country, new countries) judged against the rest of the log and against
// the QSOs marked earlier in the same pass.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfrmMarkQSL;
}
class QCheckBox;

class TfrmMarkQSL : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMarkQSL(QWidget *owner = nullptr);
    ~TfrmMarkQSL() override;
    Ui::TfrmMarkQSL *Form() const { return ui.get(); }

    void FormShow();
    void cmbTypeChange();
    void btnApplyClick();
    // The check boxes of the group, in item order.
    QList<QCheckBox *> Checks() const;

    // The condition that tells a QSO of the list from the rest of the log,
    // over the log table's own columns; true exactly for the QSOs the
    // filter condition where holds for.
    static QString InsideFilterCondition(const QString &where);
    // Test hook: called inside the pass after each QSO of the list.
    static inline std::function<void(int nr)> AfterQsoChecked;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetItems(const QStringList &items);
    bool Checked(int index) const;
    std::unique_ptr<Ui::TfrmMarkQSL> ui;
};
