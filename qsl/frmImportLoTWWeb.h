#pragma once
// Fetches the LoTW report of QSL records received since a date and imports
// it in the job window, one step; the outcome and the newly confirmed QSOs
// end in the progress memo.
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmImportLoTWWeb;
}

class TfrmImportLoTWWeb : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmImportLoTWWeb(QWidget *owner = nullptr);
    ~TfrmImportLoTWWeb() override;

    void FormShow();
    void btnDownloadClick();
    void btnPreferencesClick();

    // Opens the preferences dialog modally; set by the program.
    static inline std::function<void(QWidget *owner)> RunPreferences;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EnableControls(bool on);

    std::unique_ptr<Ui::TfrmImportLoTWWeb> ui;
};
