#pragma once
// The notes kept per callsign (TdmData::qComment): the list with New, Edit,
// Delete and Search, the note dialog and the search dialog. While shown
// each is held in its global, where the font handlers find it.
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmCommentToCall;
class TfrmNewCommentToCall;
class TfrmFindCommentToCall;
}
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

class TfrmNewCommentToCall : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewCommentToCall(QWidget *owner = nullptr);
    ~TfrmNewCommentToCall() override;

    void btnOKClick();

    QLineEdit *edtCallsign() const;
    QPlainTextEdit *mNote() const;
    QPushButton *btnOK() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmNewCommentToCall> ui;
};

class TfrmFindCommentToCall : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFindCommentToCall(QWidget *owner = nullptr);
    ~TfrmFindCommentToCall() override;

    QLineEdit *edtCallsign() const;
    QPushButton *btnSearch() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmFindCommentToCall> ui;
};

class TfrmCommentToCall : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCommentToCall(QWidget *owner = nullptr);
    ~TfrmCommentToCall() override;

    // Empty callsign: the first row; otherwise the row with exactly that
    // callsign, or the last row when there is none.
    void RefreshNotes(const QString &callsign = QString());

    void FormShow();
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSearchExecute();

    // Run the two dialogs modally; tests put their answers in here.
    static inline std::function<int(TfrmNewCommentToCall &dialog)> RunNoteDialog;
    static inline std::function<int(TfrmFindCommentToCall &dialog)> RunFindDialog;

    QTableView *dbgrdComment() const;

    // The modal list as the QSO window opens it.
    static void Run(QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString CurrentCallsign() const;
    void SelectGridRow();
    bool HasNotes() const;

    std::unique_ptr<Ui::TfrmCommentToCall> ui;
};

inline TfrmCommentToCall *frmCommentToCall = nullptr;
inline TfrmNewCommentToCall *frmNewCommentToCall = nullptr;
inline TfrmFindCommentToCall *frmFindCommentToCall = nullptr;
