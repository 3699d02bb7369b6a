// Stand-in for a tool window whose own code is not written yet: it keeps the
// window's class and instance name in the start-up order and says plainly
// that it does nothing.
#pragma once

#include <QPointer>
#include <QWidget>

class TPlaceholderWindow : public QWidget
{
public:
    TPlaceholderWindow(const QString &objectName, const QString &caption, QWidget *owner = nullptr);

    // The window a placeholder opens centred on, the first time it shows;
    // without one it opens centred on the screen.
    static void SetMainWindow(QWidget *window);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static inline QPointer<QWidget> MainWindow;
    bool Placed = false;
};

// True for a placeholder: the start-up does not reopen it and its open
// state is not remembered.
bool IsPlaceholderWindow(const QWidget *window);

// The same for a data module.
class TPlaceholderModule : public QObject
{
public:
    explicit TPlaceholderModule(const QString &objectName, QObject *owner = nullptr) : QObject(owner)
    {
        setObjectName(objectName);
    }
};
