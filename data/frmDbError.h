#pragma once
// Explains a private database server that could not be started. The three
// fields are set before the window is shown.
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmDbError;
}

// The page that answers the usual questions about the database server,
// below the program's web address.
inline constexpr char cDatabaseFaqPath[] = "/faq/#database-server";

class TfrmDbError : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDbError(QWidget *owner = nullptr);
    ~TfrmDbError() override;

    QString ServerPath;
    QString StartError;
    bool ErrorLogFresh = false;

    // Fills the server line and the buttons from the fields (on show).
    void FormShow();
    void btnOpenErrFileClick();
    void btnVisitFAQClick();

    // The server's error log: TdmData.DataDir + "mysql.err".
    static QString ErrorLogFile();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmDbError> ui;
};
