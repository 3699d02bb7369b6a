#pragma once
// The RBN spot filter: which skimmers count and which DX stations the RBN
// monitor shows. Reads and writes section [RBNFilter]; OK checks the hours,
// date and time of the worked-before choice and the call expression.
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmRbnFilter;
}
class QLineEdit;

class TfrmRbnFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRbnFilter(QWidget *owner = nullptr);
    ~TfrmRbnFilter() override;
    Ui::TfrmRbnFilter *Form() const { return ui.get(); }

    void FormShow();
    void btnOKClick();
    void btnDXCCntyClick();
    void btnDXCNotCntyClick();

    // The country picker: true with the chosen entity's DXCC prefix. Set by
    // the program (the QSO window's picker) and by tests; unset, the "..."
    // buttons say the picker is not available.
    static inline std::function<bool(QWidget *owner, QString &prefix)> PickCountry;

    // The dialog run modally (tests answer it); unset, exec().
    static inline std::function<int(TfrmRbnFilter &dialog)> RunModal;
    // Creates, runs and frees the dialog; true on OK.
    static bool Execute(QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void AddCountry(QLineEdit *edit);
    bool Refuse(QLineEdit *edit, const QString &text);

    std::unique_ptr<Ui::TfrmRbnFilter> ui;
};
