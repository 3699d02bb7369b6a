// The About window.
#pragma once

#include "core/Version.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmAbout;
}


class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *owner = nullptr);
    ~TfrmAbout() override;
    Ui::TfrmAbout *Form() const { return ui.get(); }

    void FormShow();
    void lblLinkMouseEnter();
    void lblLinkClick();
    void btnChangelogClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmAbout> ui;
};

// Creates the About window owned by the application, shows it modally and
// frees it.
void ShowAbout(QWidget *owner);
