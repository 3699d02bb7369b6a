// The rig's frequency memories in a grid: added, edited, deleted, searched,
// imported and exported as text, and tuned on a double click. The rig
// window loads the grid and saves it; this window never touches the log.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmRadioMemories;
class TfrmAddRadioMemory;
}

class QAction;
class QFileDialog;
class QMenu;
class QTableWidget;

// One memory typed in: frequency (kHz), mode, passband and description.
class TfrmAddRadioMemory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddRadioMemory(QWidget *owner = nullptr);
    ~TfrmAddRadioMemory() override;
    Ui::TfrmAddRadioMemory *Form() const { return ui.get(); }

    void FormShow();
    void Button1Click();
    // Digits, "." and Backspace; anything else is dropped.
    static bool edtFreqKeyPress(const QString &typed);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmAddRadioMemory> ui;
};

class TfrmRadioMemories : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRadioMemories(QWidget *owner = nullptr);
    ~TfrmRadioMemories() override;
    Ui::TfrmRadioMemories *Form() const { return ui.get(); }
    QTableWidget *Grid() const;

    void AddToGrid(const QString &freq, const QString &mode, const QString &bandwidth, const QString &info);
    void FormShow();
    void FormClose();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void btnDelAllClick();
    void acImportExecute();
    void acExportExecute();
    void btnMoreClick();
    void sgrdMemSelectCell(int row); // row: the memory number (1 ..)
    void sgrdMemDblClick();
    void sgrdMemHeaderClick(int column);

    bool ShownModeless = false;
    int SearchRow = 1;
    QString SearchText;
    static inline int SelectedRow = 0;
    static inline bool RowSelected = false;

    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDelete = nullptr;
    QAction *acImport = nullptr;
    QAction *acExport = nullptr;
    QMenu *popMem = nullptr;

    // Answers the open and save dialogs in place of the window (the chosen
    // file, empty for Cancel); empty: the real dialog.
    static inline std::function<QString(QFileDialog &dialog)> FileDialogAnswerer;

    void done(int result) override;
    // lblLines := the number of memories.
    void UpdateLines();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString AskFileName(bool save);
    std::unique_ptr<Ui::TfrmRadioMemories> ui;
    bool Closed = false;
};
