// The editor of one of the QSO window's pick lists (frequencies or modes),
// kept as one text of values joined by "|".
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TfrmNewQSODefValues;
}

class TfrmNewQSODefValues : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewQSODefValues(QWidget *owner = nullptr);
    ~TfrmNewQSODefValues() override;
    Ui::TfrmNewQSODefValues *Form() const { return ui.get(); }

    // Shows the editor for the list and returns GetValues after OK.
    static std::optional<QString> Run(const QString &desc, const QString &values, QWidget *owner = nullptr);

    // "Frequency" or "Mode", and the "|"-joined values; set before showing.
    QString Desc;
    QString Values;

    void FormShow();
    void FormClose();
    void LoadValues();
    void Button1Click(); // Add ...
    void Button2Click(); // Change ...
    void btnDeleteClick();
    void btnMoveUpClick();
    void btnMoveDwnClick();
    void Button3Click(); // Set default values
    // Every non-empty entry preceded by "|"; empty for an empty list.
    QString GetValues() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Move(int by);
    std::unique_ptr<Ui::TfrmNewQSODefValues> ui;
};

inline TfrmNewQSODefValues *frmNewQSODefValues = nullptr;
