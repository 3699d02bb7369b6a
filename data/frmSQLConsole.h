#pragma once
// The SQL console: runs the operator's statements on the open log through
// dmData->qSQLConsole / trSQLConsole and shows a result in the grid. Shown
// modally by the log window and freed after closing.
#include "data/SqlHistory.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TfrmSQLConsole;
}
class TSqlHighlighter;

class TfrmSQLConsole : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSQLConsole(QWidget *owner = nullptr);
    ~TfrmSQLConsole() override;

    // Stands in for the open and save dialogs (tests): the chosen file or
    // empty for cancel. Empty hook: the real QFileDialog.
    using TFileNameAsker = std::function<QString(bool save, const QString &filter, const QString &defaultSuffix)>;
    static inline TFileNameAsker AskFileName;

    void FormShow();
    void FormClose();
    void acExecuteExecute();
    void acPrevExecute();
    void acNextExecute();
    void acLoadSQLExecute();
    void acSaveSQLExecute();
    void acExportExecute();
    void acGetSQLExecute();
    void btnCloseClick();
    void btnHelpClick();

    void AddToHistory(const QString &text);
    void LoadHistory();
    void SaveHistory();

    const TSqlHistory &History() const { return FHistory; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString ChooseFile(bool save, const QString &filter, const QString &defaultSuffix);
    // The window's placement in the settings store.
    void RestoreWindowPlacement();
    void StoreWindowPlacement();

    std::unique_ptr<Ui::TfrmSQLConsole> ui;
    TSqlHighlighter *FHighlighter;
    TSqlHistory FHistory;
    bool FShown = false;
    bool FClosed = false;
    bool FBusy = false;
};
