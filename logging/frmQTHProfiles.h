#pragma once
// The QTH profile list (TdmData::qProfiles) with its edit dialog. Changes go
// through the profile operations of data/QthProfiles.h, each on a connection
// of its own; the list is reread afterwards.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmQTHProfiles;
class TfrmNewQTHProfile;
}
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QPushButton;
class QTableView;

class TfrmNewQTHProfile : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewQTHProfile(QWidget *owner = nullptr);
    ~TfrmNewQTHProfile() override;

    bool EditMode = false;
    QString OldProfNr;

    void FormShow();
    void edtLocatorChange();
    void btnSaveClick();

    QLineEdit *edtProfNr() const;
    QLineEdit *edtLocator() const;
    QPlainTextEdit *mQTH() const;
    QPlainTextEdit *mEquipment() const;
    QPlainTextEdit *mRemarks() const;
    QCheckBox *chkVisible() const;
    QPushButton *btnSave() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmNewQTHProfile> ui;
};

class TfrmQTHProfiles : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQTHProfiles(QWidget *owner = nullptr);
    ~TfrmQTHProfiles() override;

    // Selection mode: only Apply and Cancel; after OK qProfiles stands on
    // the chosen profile.
    void PrepareForSelection();
    // nr < 1: the first row.
    void RefreshProfiles(int nr = 0);

    void FormShow();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnHideShowProfileClick();

    // Runs the edit dialog; tests put their answers in here.
    static inline std::function<int(TfrmNewQTHProfile &dialog)> RunEditDialog;

    QTableView *dbgrdProfiles() const;
    QPushButton *btnNew() const;
    QPushButton *btnEdit() const;
    QPushButton *btnDelete() const;
    QPushButton *btnApply() const;
    QPushButton *btnClose() const;

    // The modal list as the preferences open it.
    static void Run(QWidget *owner);
    // The modal list in selection mode, as the statistics windows open it:
    // true with the chosen profile's number after OK.
    static bool RunSelection(QWidget *owner, int &profile);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString CurrentNr() const;
    void SelectGridRow();
    void StoreDialog(TfrmNewQTHProfile &dialog);

    std::unique_ptr<Ui::TfrmQTHProfiles> ui;
};
