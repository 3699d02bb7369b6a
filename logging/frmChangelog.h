// The window with the release notes shipped beside the program.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmChangelog;
}

class TfrmChangelog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmChangelog(QWidget *owner = nullptr);
    ~TfrmChangelog() override;
    Ui::TfrmChangelog *Form() const { return ui.get(); }

    void FormShow();
    // The page shown in place of a file that cannot be shown.
    static QString ErrorPage(const QString &reason, const QString &fileName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmChangelog> ui;
};

// Creates the changelog window, shows it modally and frees it.
void ShowChangelog(QWidget *owner);
