/*
 * Builds the parts of a QSL file upload, runs the request on a worker thread while the GUI loop
 * spins, and reads the service's host and password from the settings.
 */
#include "qsl/QslUpload.h"

#include "core/MyIni.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"

#include <QEventLoop>
#include <QDateTime>
#include <QRandomGenerator>

#include <thread>

QString QslFileStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

QByteArray QslUploadBoundary()
{
    const quint32 n = QRandomGenerator::global()->bounded(2147483647u);
    // The bound keeps n at 7FFFFFFE or below, so eight digits always hold it; 255 becomes
    // "000000FF_Synapse_boundary".
    return QByteArray::number(n, 16).toUpper().rightJustified(8, '0') + "_Synapse_boundary";
}

QByteArray QslMultipartBody(const QByteArray &boundary, const QString &fieldName, const QString &fileName,
                            const QByteArray &data)
{
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "content-disposition: form-data; name=\"" + fieldName.toUtf8() + "\"; filename=\"" + fileName.toUtf8()
            + "\"\r\n";
    body += "Content-Type: Application/octet-string\r\n\r\n";
    body += data;
    // The line break before the closing boundary belongs to the boundary, so the data keeps its
    // exact length.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

bool RunRequestProcessingEvents(THttpClient &client, const QString &method, const QString &url)
{
    QEventLoop loop;
    bool result = false;
    // The quit is queued: it ends the loop even when the request returns
    // before the loop has started.
    std::thread worker([&] {
        result = client.HttpMethod(method, url);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes before result is read and before loop goes out of scope, as the worker refers
    // to both.
    worker.join();
    return result;
}

QString QslServiceHost(const QString &key, const QString &fallback)
{
    QString host = ConfigIni ? ConfigIni->ReadString(QStringLiteral("LoTW"), key, fallback).trimmed() : fallback;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // A setting of only blanks or slashes is empty by now and gives the fallback.
    return host.isEmpty() ? fallback : host;
}

QString QslServicePassword(const QString &key)
{
    if (!ConfigIni)
        return {};
    return UnprotectText(ConfigIni->ReadString(QStringLiteral("LoTW"), key, QString()));
}
