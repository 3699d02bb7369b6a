// The super-check-partial window: the known contest calls that contain the
// call typed so far; the calling window fills mSCP.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmSCP;
}

class TfrmSCP : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSCP(QWidget *owner = nullptr);
    ~TfrmSCP() override;
    Ui::TfrmSCP *Form() const { return ui.get(); }
    void ShowMatches(const QString &text);
    QString Matches() const;
    // The call field in use gets the focus back on Esc; set by the QSO window.
    static inline std::function<void()> FocusCallField;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmSCP> ui;
};

inline TfrmSCP *frmSCP = nullptr;
