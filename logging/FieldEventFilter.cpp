/*
 * Offers each event to the handler first; when that declines it, or no handler is set, the event
 * takes QObject's default path.
 */
#include "logging/FieldEventFilter.h"

#include <utility>

TFieldEventFilter::TFieldEventFilter(THandler handler, QObject *owner) : QObject(owner), Handler(std::move(handler))
{
}

bool TFieldEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (Handler && Handler(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}
