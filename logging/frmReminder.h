#pragma once
// The reminder: pops up a number of minutes after it was last closed, or
// once at a UTC time of day (checked every 10 s). Closing it re-arms the
// timer and stores the [Reminder] keys.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmReminder;
}
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

class TfrmReminder : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReminder(QWidget *owner = nullptr);
    ~TfrmReminder() override;

    // The start-up step: the [Reminder] keys into the controls, then as Close.
    void LoadSettings();
    void OpenReminder();
    void btCloseClick();
    void ReminderCheck();
    void RemindTimeSetExit();
    void RemindUThourChange();

    // A first hour digit above 2, a second above 3 after a 2 and a first
    // minute digit above 5 become 0 ("hh:mm", "-" for a digit not typed).
    static QString CorrectUtcTime(const QString &text);

    QCheckBox *chRemi() const;
    QCheckBox *chUTRemi() const;
    QLineEdit *RemindTimeSet() const;
    QLineEdit *RemindUThour() const;
    QLineEdit *RemiMemo() const;
    QPushButton *btClose() const;
    QTimer *tmrRemi() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void ShowInFront();

    std::unique_ptr<Ui::TfrmReminder> ui;
    QTimer *FTimer = nullptr;
};

inline TfrmReminder *frmReminder = nullptr;
