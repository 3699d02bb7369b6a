#pragma once
// The announcement of a newer release: its tag, date and notes, a link to
// its page and the choice not to be told about this release again. Made
// per showing, owned by nobody, shown modally.
#include "logging/VersionCheck.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmNewVersion;
}
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmNewVersion : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewVersion(QWidget *owner = nullptr);
    ~TfrmNewVersion() override;

    void ShowRelease(const TReleaseInfo &info);
    void btnOpenReleaseClick();

    QLabel *lblTitle() const;
    QLabel *lblLatest() const;
    QLabel *lblInstalled() const;
    QPlainTextEdit *mBody() const;
    QCheckBox *chkSkipVersion() const;
    QPushButton *btnOpenRelease() const;
    QPushButton *btnClose() const;

protected:
    void showEvent(QShowEvent *event) override;
    // Every close: the skip choice and the size are kept.
    void done(int result) override;

private:
    void FormClose();

    std::unique_ptr<Ui::TfrmNewVersion> ui;
    TReleaseInfo Release;
};
