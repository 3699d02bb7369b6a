#pragma once
// Loads one club membership list into club1 .. club5, or one ZIP-code list
// into zipcode1 .. zipcode3, a second after the window shows; the window
// keeps its progress lines until the operator closes it.
#include <QDialog>
#include <QString>

#include <memory>

class QTimer;

namespace Ui {
class frmLoadClub;
}

class TfrmLoadClub : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLoadClub(QWidget *owner = nullptr);
    ~TfrmLoadClub() override;

    // Set before showing. A club's SourceFile is its list's file name and
    // becomes the full path found; a ZIP list's is the full path.
    QString SourceFile;
    QString ClubNr;
    bool LoadZip = false;
    int ZipNr = 1;
    bool Busy = false;

    void FormShow();
    void tmrLoadTimer();
    bool FormCloseQuery() const { return !Busy; }
    void LoadClubList();
    void LoadZipCodeList();

    QTimer *tmrLoad = nullptr;
    Ui::frmLoadClub *Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // The memo line of a missing or unreadable SourceFile, else open.
    bool OpenSource(class QFile &file);
    void AddLine(const QString &line);
    void ReplaceLastLine(const QString &line);
    std::unique_ptr<Ui::frmLoadClub> ui;
};
