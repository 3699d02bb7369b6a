#pragma once
// Pieces both QSL upload windows share: the stamp of their file names, the
// multipart body of a file upload, and a blocking request that keeps the
// window alive while it waits.
#include <QByteArray>
#include <QString>

class THttpClient;

// Local time as "yyyy-mm-dd_hh-mm-ss".
QString QslFileStamp();

// Eight upper-case hexadecimal digits of a random number, then "_Synapse_boundary".
QByteArray QslUploadBoundary();

// One form part holding a file: "--" boundary, the content-disposition and
// content-type lines, the data, and the closing boundary.
QByteArray QslMultipartBody(const QByteArray &boundary, const QString &fieldName, const QString &fileName,
                            const QByteArray &data);

// Runs client.HttpMethod on a worker thread and processes GUI events until
// it has returned, so that the window repaints during a long upload. The
// caller keeps its window from closing and from starting another request.
bool RunRequestProcessingEvents(THttpClient &client, const QString &method, const QString &url);

// The online-service address of a [LoTW] key, without trailing "/";
// fallback when the setting is empty.
QString QslServiceHost(const QString &key, const QString &fallback);

// A password of the [LoTW] section in the clear, read from its protected
// form (an older plain value is taken as it is).
QString QslServicePassword(const QString &key);
