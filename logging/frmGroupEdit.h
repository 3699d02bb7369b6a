// The "Group edit" dialog: one field of the selected, the filtered or all
// QSOs set to one value, with the field's check; a new callsign also
// re-identifies the entity of each changed QSO.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TfrmGroupEdit;
}

class TfrmGroupEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGroupEdit(QWidget *owner = nullptr);
    ~TfrmGroupEdit() override;
    Ui::TfrmGroupEdit *Form() const { return ui.get(); }

    // Set by the opener: the log window's grid has selected rows.
    bool SelectedOnly = false;
    QString ScopeText;

    void FormShow();
    void cmbFieldChange();
    void cmbValueChange();
    void btnApplyClick();

    // The assignment for the chosen field and value, after its check or
    // clearing question; none: nothing to do (the message was shown).
    std::optional<QString> BuildAssignment();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class TState { Shown, Warning, Working, Done };
    void SetState(TState state, const QString &text = QString());
    void UpdateOneQso(int id);

    QString FSet;
    bool FCallChange = false;
    QString FCall;
    int FCount = 0;
    std::unique_ptr<Ui::TfrmGroupEdit> ui;
};
