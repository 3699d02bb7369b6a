#pragma once
// A statement on the main connection refused because its server is away:
// the bounded reconnect failed, and until the background attempt brings the
// server back every statement fails at once with this error.
#include "platform/db/DatabaseError.h"

#include <functional>

class QWidget;

class EServerAway : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// RunGuarded for lookups and checks that run while the operator types: a
// server that is away shows no box (the status line says so already); any
// other failure is shown as RunGuarded shows it, but for a session lost
// during the lookup, which goes to the status line.
void RunLookupGuarded(QWidget *parent, const std::function<void()> &handler);
// A MariaDB client error that means the server cannot be reached.
bool IsServerGoneCode(int code);
