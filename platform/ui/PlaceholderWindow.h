// Stand-in for a tool window whose own code is not written yet: it keeps the
// window's class and instance name in the start-up order and says plainly
// that it does nothing.
#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

class TPlaceholderWindow : public QWidget
{
public:
    TPlaceholderWindow(const QString &objectName, const QString &caption, QWidget *owner = nullptr)
        : QWidget(owner, Qt::Window)
    {
        setObjectName(objectName);
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("This window is not available yet."), this));
    }
};

// The same for a data module.
class TPlaceholderModule : public QObject
{
public:
    explicit TPlaceholderModule(const QString &objectName, QObject *owner = nullptr) : QObject(owner)
    {
        setObjectName(objectName);
    }
};
