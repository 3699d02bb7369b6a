#include "data/ServerAway.h"

#include "core/DebugLog.h"
#include "platform/ui/MessageDlg.h"

void RunLookupGuarded(QWidget *parent, const std::function<void()> &handler)
{
    RunGuarded(parent, [&] {
        try {
            handler();
        } catch (const EServerAway &e) {
            WriteDebugLog(QStringLiteral("DB"), QStringLiteral("lookup skipped: ") + QString::fromUtf8(e.what()));
        }
    });
}
