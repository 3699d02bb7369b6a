// The CW messages dialog: the twenty function-key texts and captions in
// [CW], the memory-keys window's Enter behaviour, and ".cwm" message files.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfrmKeyTexts;
}

class QFileDialog;
class QLineEdit;

class TfrmKeyTexts : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmKeyTexts(QWidget *owner = nullptr);
    ~TfrmKeyTexts() override;

    Ui::TfrmKeyTexts *Form() const { return ui.get(); }

    // The stored text of F<n> / caption of F<n> (1..20) with its default.
    static QString DefaultText(int n);
    static QString DefaultCaption(int n);

    // Shows the dialog modally; true after OK.
    static bool Run(QWidget *owner);
    // Tests answer the file dialogs here: the chosen file, empty for Cancel.
    static inline std::function<QString(QFileDialog *dialog)> FileDialogAnswer;

    void FormShow();
    void btnOKClick();
    void LoadMsgClick();
    void SaveMsgClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QLineEdit *TextEdit(int n) const;
    QLineEdit *CaptionEdit(int n) const;
    int EnterIndex() const;
    void SetEnterIndex(int index);
    QString ChooseFile(bool save);

    std::unique_ptr<Ui::TfrmKeyTexts> ui;
    bool SeP = true;
};
