#pragma once
// The settings of one followed club: its five messages with their colours,
// how a QSO is joined with the club list and what is stored into a
// member's QSO. Written only on OK.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class frmClubSettings;
}

class TfrmClubSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClubSettings(QWidget *owner = nullptr);
    ~TfrmClubSettings() override;

    // "First" .. "Fifth": the section [<ClubKey>Club].
    QString ClubKey;

    void FormShow();
    void btnOKClick();
    void btnHelpClick();

    Ui::frmClubSettings *Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::frmClubSettings> ui;
};
