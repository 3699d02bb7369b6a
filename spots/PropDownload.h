// What the two propagation windows share: the client of one download and
// the Esc key that hands the keyboard back to the QSO window.
#pragma once

#include <memory>

class QKeyEvent;
class THttpClient;

// A client with the proxy settings and bounded waits, made on the GUI thread.
std::unique_ptr<THttpClient> NewPropagationClient();
// True when the key was Esc and the call field took the focus.
bool EscapeToCallField(const QKeyEvent *event);
