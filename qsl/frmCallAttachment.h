#pragma once
// The files kept for a callsign in its attachment folder, each opened with
// the desktop's program for its type.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmCallAttachment;
}

class TfrmCallAttachment : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCallAttachment(QWidget *owner = nullptr);
    ~TfrmCallAttachment() override;

    // Modal on the attachment folder of the callsign.
    static void Run(QWidget *owner, const QString &callsign);

    // The list's folder; the files are read when the window shows.
    void SetDirectory(const QString &folder);
    QString Directory() const { return FDirectory; }

    void FormShow();
    void FormClose();
    void btnViewClick();
    void flAttachDblClick();
    void done(int result) override;

protected:
    void showEvent(class QShowEvent *event) override;

private:
    void FillList();

    std::unique_ptr<Ui::TfrmCallAttachment> ui;
    QString FDirectory;
};
