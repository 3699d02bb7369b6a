#pragma once
// Points the program's proxy settings ([Program] Proxy and Port of the
// settings store) at a local fake proxy, so that a test sees every request
// the program would send out.
#include "core/MyIni.h"
#include "tests/support/FakeProxy.h"

inline void UseProgramProxy(const TFakeProxy &proxy)
{
    ConfigIni->WriteString(QStringLiteral("Program"), QStringLiteral("Proxy"), QStringLiteral("127.0.0.1"));
    ConfigIni->WriteString(QStringLiteral("Program"), QStringLiteral("Port"), QString::number(proxy.Port()));
}
