#pragma once
// The list of RBN servers kept in the log, with the editor of one entry.
#include "spots/RbnSource.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace Ui {
class TfrmRbnSources;
class TfrmRbnSourceEdit;
}

using TRbnSourceList = QList<TRbnSource>;

class TfrmRbnSourceEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRbnSourceEdit(QWidget *owner = nullptr);
    ~TfrmRbnSourceEdit() override;

    // Shows the dialog for Source; true when it ended with OK.
    bool EditSource();
    void btnOKClick();

    TRbnSource Source;

private:
    std::unique_ptr<Ui::TfrmRbnSourceEdit> ui;
};

class TfrmRbnSources : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRbnSources(QWidget *owner = nullptr);
    ~TfrmRbnSources() override;

    void LoadSources(int id);
    bool GetSelectedSource(TRbnSource &source) const;
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();

    // The source to select; the selected one's after the dialog.
    int SelectedId = 0;
    // Runs one editor (tests answer it); unset: the editor's own dialog.
    static inline std::function<bool(TfrmRbnSourceEdit &)> RunEditor;

protected:
    void showEvent(class QShowEvent *event) override;

private:
    bool Edit(TfrmRbnSourceEdit &editor);

    std::unique_ptr<Ui::TfrmRbnSources> ui;
    TRbnSourceList Sources;
};
