#pragma once
// The shared progress window: long jobs on the GUI thread show it, drive
// it step by step and hide it again. Each step lets pending events run, so
// the program stays responsive; the callers guard against re-entry.
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmProgress;
}

class TfrmProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget *owner = nullptr);
    ~TfrmProgress() override;

    void FormCreate();
    void FormShow();
    // Bar empty, with that maximum and step size.
    void DoInit(int maximum, int step);
    // Label to text, the bar one step on (never past its maximum).
    void DoStep(const QString &text);
    void DoPos(int position);
    // Label and bar for a job whose own loop keeps the window painted.
    void ShowStep(const QString &text, int position);

    int Position() const { return FPosition; }
    int Maximum() const { return FMaximum; }
    QString InfoText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowPosition();

    std::unique_ptr<Ui::TfrmProgress> ui;
    int FMaximum = 40;
    int FStep = 10;
    int FPosition = 0;
};

extern TfrmProgress *frmProgress;
