// One online-log upload run: replays the change journal after the stored
// position to one service. Frees itself when it ends; touches no control
// (every status line goes through the window's blocking hand-over).
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

class TfrmLogUploadStatus;

class TUploadThread : public QThread
{
    Q_OBJECT
public:
    TUploadThread(TfrmLogUploadStatus *window, int service, bool silent);

    int Service;
    bool Silent;

    bool CheckEnabled();
    QString GetLogName() const;
    // Shows "<service>: Msg" as a new line, or with Msg empty appends
    // " ... " and Item to the last line; waits until it is shown.
    void ToMainThread(const QString &Msg, const QString &Item);

protected:
    void run() override;

private:
    void Execute();
    void Show(const QString &text) { ToMainThread(text, QString()); }
    void AppendOk() { ToMainThread(QString(), QStringLiteral("OK")); }
    void Sync();
    void Pause(int ms);
    void Echo(const QString &response, int code) const;

    TfrmLogUploadStatus *Window;
    QStringList data;
};
