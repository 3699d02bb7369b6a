#pragma once
// The shipped help pages: opened in the web browser, or, on a computer that
// has none to show them, in a read-only help window of the program's own.
#include <QString>
#include <QWidget>

#include <functional>

class QTextBrowser;
class QUrl;

// Shows a help file (absolute path, "#anchor" allowed) in the browser, or in
// the help window where this computer has no browser for it; that window
// belongs to the modal dialog running, if any, so that it takes input.
void ShowHelpFile(const QString &file);

// "/path/h21.html#bh19" as a file address with its fragment.
QUrl HelpFileUrl(const QString &file);

// Whether this computer has a web browser to show a page: $BROWSER, a
// browser program on the path, or the desktop's handler of HTML pages.
bool SystemHasWebBrowser();
// Replaces SystemHasWebBrowser (tests); empty: the computer is looked at.
inline std::function<bool()> WebBrowserCheck;
bool WebBrowserAvailable();

// The help window: one for the run, reused by every page it is asked for.
class THelpViewer : public QWidget
{
public:
    explicit THelpViewer(QWidget *owner = nullptr);

    // file as for ShowHelpFile.
    void ShowPage(const QString &file);
    QTextBrowser *Browser() const { return FBrowser; }
    // The one window, made at its first use; nullptr before.
    static THelpViewer *Instance();

private:
    void LinkClicked(const QUrl &url);

    QTextBrowser *FBrowser = nullptr;
    class QLabel *FStatus = nullptr;
    QString FFolder; // of the page asked for last, ends with "/"
};
