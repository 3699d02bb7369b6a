// An event filter that hands the events of the widgets it watches to one
// function, so a window can keep its field rules apart from its own
// eventFilter.
#pragma once

#include <QObject>

#include <functional>

class QEvent;

class TFieldEventFilter : public QObject
{
public:
    // Returns true when the event was consumed.
    using THandler = std::function<bool(QObject *watched, QEvent *event)>;

    TFieldEventFilter(THandler handler, QObject *owner);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    THandler Handler;
};
