#pragma once
// The reference-call prompt and the long-note editor of the QSO window.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmRefCall;
class TfrmLongNote;
}
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmRefCall : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRefCall(QWidget *owner = nullptr);
    ~TfrmRefCall() override;

    void btnOKClick();

    // Modal with idCall preset; true after OK, idCall then holds the text.
    static bool Run(QWidget *owner, QString &idCall);

    QLineEdit *edtIdCall() const;
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmRefCall> ui;
};

class TfrmLongNote : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLongNote(QWidget *owner = nullptr);
    ~TfrmLongNote() override;

    // Modal over note; true after Save, note then holds the memo text.
    static bool Run(QWidget *owner, QString &note);

    QPlainTextEdit *mNote() const;
    QPushButton *btnSave() const;
    QPushButton *btnCancel() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmLongNote> ui;
};
