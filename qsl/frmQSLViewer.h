#pragma once
// The scanned front and back of a station's paper QSL card, from the
// callsign's attachment folder.
#include <QDialog>
#include <QPixmap>

#include <memory>

namespace Ui {
class TfrmQSLViewer;
}

class TfrmQSLViewer : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmQSLViewer(QWidget *owner = nullptr);
    ~TfrmQSLViewer() override;

    static void Run(QWidget *owner, const QString &callsign);

    QString Call; // set before the window is shown

    void FormShow();
    void pgQSLPageChanged();
    void FormClose();
    void done(int result) override;

    // Files shown; empty when the card has no such side.
    QString FrontFile() const { return FFrontFile; }
    QString BackFile() const { return FBackFile; }

protected:
    void showEvent(class QShowEvent *event) override;

private:
    void SizeTo(const QPixmap &picture);

    std::unique_ptr<Ui::TfrmQSLViewer> ui;
    QString FFrontFile;
    QString FBackFile;
    QPixmap FFront;
    QPixmap FBack;
};
