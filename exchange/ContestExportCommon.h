#pragma once
// What the contest export windows share: their file dialogs (answered by
// tests), the checks before a file is written, the export error box and
// the text form of their files.
#include <QDialog>
#include <QString>
#include <QStringList>

class QFileDialog;
class QLabel;
class QWidget;

// A save dialog that leaves the overwrite question to the export; it runs
// through RunSaveDialog (statistics/AwardStat.h), which tests answer.
QFileDialog *NewContestSaveDialog(QWidget *parent, const QString &objectName, const QString &filter,
                                  const QString &suffix);

// The folder a save dialog starts in: the user's home folder for an empty
// file name, else the file's own folder.
QString ExportStartFolder(const QString &fileName);

// Before an export writes fileName: an existing file is replaced only when
// the user agrees ("Question ..."), and an empty name is refused
// ("Error ..."). False: stop. The old file stays until the new one is
// complete.
bool ConfirmExportTarget(const QString &fileName, QWidget *owner);

// "An error occurred during export:" + CR LF + the failure text.
void ShowExportError(const QString &failure, QWidget *owner);

// A field of a line-based contest file: CR LF, CR, LF and tab each become
// one blank, so a value stored with line breaks (the UDP links keep them)
// cannot split or shift the line it stands in.
QString OneLineField(QString text);

// Writes the lines, each ended by CR LF, in UTF-8 under a temporary name
// that takes fileName's place when complete; a line break or tab left
// inside a line becomes a blank. Raises EHavrikError naming the file when
// it cannot be written.
void WriteExportLines(const QString &fileName, const QStringList &lines);

// A result line in the given colour (red for a warning).
void ShowResultLine(QLabel *label, const QString &text, bool warning);
bool IsWarningLine(const QLabel *label);

// The export windows: FormShow on every show, FormClose (settings and
// placement) on every way of closing, and no closing while an export runs.
class TContestExportDialog : public QDialog
{
public:
    using QDialog::QDialog;
    virtual void FormShow() = 0;
    virtual void FormClose() = 0;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Held while an export runs: a second click and closing wait for it.
    class TBusy
    {
    public:
        explicit TBusy(TContestExportDialog &window) : Window(window) { Window.FBusy = true; }
        ~TBusy() { Window.FBusy = false; }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        TContestExportDialog &Window;
    };
    bool Busy() const { return FBusy; }

private:
    bool FBusy = false;
    bool FClosing = false;
};

// ASCII letters upper-cased, everything else left alone.
QString AsciiUpper(const QString &text);
