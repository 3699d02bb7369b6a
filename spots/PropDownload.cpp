/*
 * Sets up an HTTP client with fixed time limits and the proxy settings, and passes Esc on through
 * a link to the call field.
 */
#include "spots/PropDownload.h"

#include "core/dmUtils.h"
#include "logging/frmNewQSO.h"
#include "platform/net/HttpClient.h"

#include <QKeyEvent>

std::unique_ptr<THttpClient> NewPropagationClient()
{
    auto client = std::make_unique<THttpClient>();
    client->Timeout = 30000;
    client->ConnectTimeout = 15000;
    TdmUtils::ApplyProxySettings(*client);
    return client;
}

bool EscapeToCallField(const QKeyEvent *event)
{
    // Without a link the key stays unhandled.
    if (event->key() != Qt::Key_Escape || !TfrmNewQSO::FocusCallFieldLink)
        return false;
    TfrmNewQSO::FocusCallFieldLink();
    return true;
}
