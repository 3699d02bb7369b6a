// The log window: the QSO list of the open log, one page of 500 QSOs at a
// time, with its counters, detail panel, toolbar and buttons. Created at
// start-up and kept for the whole run; closing it only hides it.
#pragma once

#include "logging/LogListColumns.h"

#include <QColor>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TfrmMain;
}

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QTimer;
class TSQLQuery;

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *owner = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain *Form() const { return ui.get(); }

    // The list's page size; the list holds more only for a filter or search.
    static constexpr int cPageSize = 500;

    // ---- QSO list (frmMain_List.cpp) ----
    // Contracts of other windows: RefreshAll expects qHAVRIK open on the
    // rows to show and reloads nothing.
    void RefreshAll();
    void SetupGridColumns();
    // The preferences dialog; after OK columns, fonts and QSO colours are
    // applied again.
    void acPreferencesExecute();
    QString GetDistanceText(const QString &LocatorA, const QString &LocatorB, bool WithUnit);
    // The paging keys; the QSO save calls it with Home and Ctrl.
    void dbgrdMainKeyUp(int &Key, Qt::KeyboardModifiers Shift);
    void RefreshCounters();
    void RefreshDetailPanel();
    void ShowSelectedCount();
    void SetColumnVisible(const QString &Name, bool Visible);
    // The font colour of a row of the list (old-QSO colouring); none: normal.
    std::optional<QColor> dbgrdMainDrawColumnCell(int row) const;
    void dbgrdMainCellClick();
    void dbgrdMainEnter();
    void dbgrdMainColumnMoved();
    void dbgrdMainColumnSized();
    // Puts the grid on qHAVRIK's current row.
    void SyncGridToList();
    // Closes qHAVRIK, rolls its transaction back and opens it on sql.
    void ReloadList(const QString &sql);
    int SelectedCount() const;
    // The grid's layout, hidden columns included (for the layout rules).
    const TLogListColumns &GridLayout() const { return FColumns; }

    // List commands the list itself needs.
    void acRefreshExecute();
    void acImportADIFExecute();
    void acExADIFExecute();
    void acCancelFilterExecute();
    void acCloseExecute();
    void acSortExecute();
    void acSearchExecute();
    void acShowToolBarExecute();
    void acButtonsExecute();
    void acPnlDetailsExecute();
    // sender: the user clicked (the setting is inverted); nullptr at show.
    void acAutoSizeColumnsExecute(QObject *Sender);

    // ---- QSO commands (frmMain_Qso.cpp) ----
    void acNewQSOExecute();
    void acEditQSOExecute();
    void acViewExecute();
    void acDeleteQSOExecute();
    void DeleteOneQso(int Id);
    void acSelRecordExecute();
    void acUnselRecordExecute();
    void acSelAllExecute();
    void acUnselAllExecute();
    // The QSL-sent mark on the selected QSOs (or the current one); Ctrl+N
    // passes "N".
    void MarkQslSentSelected(const QString &Code);
    void MarkOneQslSent(const QString &Code);
    void acQSL_SExecute();
    void acQSL_RExecute();
    void MarkOneQslReceived();
    void acMarkAlleQSLExecute();
    void acUploadAllToLoTWExecute();
    void UploadToOnlineLog(int Service);
    void MarkAllUploaded(const QString &Service);
    void acMarkAllExecute();
    void MenuItem107Click();
    void RunFilter(bool LoadFromFile, bool Contest);
    void ApplyFilter();
    void acGroupEditExecute();
    // The grid rows of the selection, in the selection's order.
    QList<int> SelectedRowList() const;
    // The contest filter dialog: true after OK, with the contest chosen.
    static inline std::function<bool(QWidget *owner, QString &contest)> RunContestFilter;

    // ---- Window (frmMain.cpp) ----
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    // True when the key was consumed.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    void tmrTimeTimer();
    void Timer1Timer();
    void popWebSearchPopup();
    void lblQSOCountClick();
    void pnlButtonsClick();
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString &text);

    bool RefreshBusy = false;
    // The export being prepared is an HTML export (false: ADIF); set by the
    // Export menu before it shows the column dialog.
    bool ExportToHtml = false;
    quint64 CounterRefreshes = 0; // RefreshCounters calls so far
    QTimer *tmrTime;
    QTimer *Timer1;
    QMenu *popWebSearch;

    // The file chooser of the imports; tests answer it.
    static inline std::function<QString(QWidget *owner, const QString &filter)> ChooseImportFile;
    static inline std::function<QString(QWidget *owner, const QString &filter)> ChooseExportFile;

    // ---- Commands that open other windows (frmMain_Menu.cpp) ----
    // Runs a modal window of the log window's commands; tests answer it
    // (empty: exec).
    static inline std::function<int(QDialog &dialog)> RunModal;
    // The QSL-manager web search page (the call is appended, encoded).
    static QString QslManagerSearchUrl();
    // [LoTW] eQSViewAddr, eQSL's card page.
    static QString EQslCardPageAddress();
    void acRegenDXCCStatExecute();
    void acRemoveDupesExecute();
    void acAddQSLMgrsExecute();
    void acLabelsExportExecute();
    void acMarkQSLExecute();
    void acDOKCfmExecute();
    void acExHTMLExecute();
    void mnuDXCCDataClick();
    void acImpQslMgrsExecute();
    void acImportLoTWADIFExecute();
    void acDatabaseUpdateExecute();
    void acCallBookExecute();
    void mnuQSLMgrWebClick();
    void mnueQSLViewClick();
    // The eQSL card of one QSO: fetched here, shown in a window of ours.
    void ViewEQSL(const QString &QsoDate, const QString &TimeOn, const QString &Call, const QString &Band,
                  const QString &Mode);
    void mnuHelpIndexClick();
    // The filter's source joins further tables (a membership filter).
    bool FilterJoinsTables() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectHandlers();
    // The menus of the window in their order, and the commands of frmMain_Menu.cpp.
    void BuildMenus();
    void ConnectWindowCommands();
    int Modal(class QDialog &dialog);
    // The chosen file of an import, or empty; a missing file is told.
    // kind: the file dialog's remembered folder (core/FileDialogFolder.h).
    QString ChooseExistingImportFile(const QString &kind, const QString &filter);
    void ExportList(bool html);
    // LoTW and eQSL uploads, the QSL card and the attachments of the current QSO.
    void ConnectQslCommands();
    QString CurrentCall() const;
    void InstallHooks();
    void BindGrid();
    void RefreshBoundTexts();
    void ShowNotAvailable(QAction *action);
    bool LogOpen() const;
    TSQLQuery *List() const;
    void ConnectQsoCommands();
    bool ListHasRows() const;
    bool RemoteModeBlocks();
    void MoveToRow(int row);
    void SetListControlsEnabled(bool on);

    std::vector<QLabel *> StatusPanels;
    TLogListColumns FColumns;
    bool FSyncing = false;
    int FRowAtKeyDown = -1;
    std::unique_ptr<Ui::TfrmMain> ui;
};

inline TfrmMain *frmMain = nullptr;
