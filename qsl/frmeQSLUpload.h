#pragma once
// The eQSL upload window: the QSOs as one ADIF text with the account in its
// header and the QTH nickname in every record, posted in one request; the
// QSOs are marked sent when the service's answer holds no error. The text
// holds the password in the clear, so it is built in memory and never
// written to disk.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfrmeQSLUpload;
}

class TfrmeQSLUpload : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmeQSLUpload(QWidget *owner = nullptr);
    ~TfrmeQSLUpload() override;

    static void Run(QWidget *owner);
    // Opens the preferences on the eQSL page; empty: "not available".
    static inline std::function<void(QWidget *owner)> RunPreferences;

    void FormShow();
    void FormClose();
    void btnUploadClick();
    void btnPreferencesClick();
    void mStatChange();

    // Readable message of the service's HTML answer.
    static QString ParseReply(const QString &text);
    // Milliseconds the request may wait: 100 s per started thousand QSOs.
    static int UploadTimeoutMs(int exportedCount);

    bool Busy() const { return FBusy; }
    void done(int result) override;

protected:
    void showEvent(class QShowEvent *event) override;

private:
    bool ExportToAdif(const QString &fileName, QByteArray &data);
    bool PostFile(const QString &url, const QString &fieldName, const QString &fileName, const QByteArray &data,
                  QStringList &reply, QString &errorText);
    void Upload(const QString &fileName, const QByteArray &data);
    void AddStat(const QString &line);

    std::unique_ptr<Ui::TfrmeQSLUpload> ui;
    qint64 BytesSent = 0;
    int ExportedCount = 0;
    QStringList IdList;
    bool FBusy = false;
};
