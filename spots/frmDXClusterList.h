// The list of DX cluster nodes kept in the log database: add, edit, delete
// and choose one. The chosen node is the current row of the data module's
// cluster query when the list closes with Apply.
#pragma once

#include "spots/QueryGridLink.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmDXClusterList;
class TfrmNewDXCluster;
}

// The entry dialog of one node; it checks nothing.
class TfrmNewDXCluster : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewDXCluster(QWidget *owner = nullptr);
    ~TfrmNewDXCluster() override;
    Ui::TfrmNewDXCluster *Form() const { return ui.get(); }
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmNewDXCluster> ui;
};

class TfrmDXClusterList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDXClusterList(QWidget *owner = nullptr);
    ~TfrmDXClusterList() override;
    Ui::TfrmDXClusterList *Form() const { return ui.get(); }

    // The description of the node to stand on when the list opens.
    void SetDescriptionToSelect(const QString &description) { FDescription = description; }

    void FormShow();
    // Reopens the list; id above 0: stands on that row.
    void RefreshList(int id);
    void dbgrdDXClusterListCellClick();
    void dbgrdDXClusterListDblClick();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Runs one change and commits it; the console line leaves the password out.
    void RunChange(const QString &sql, const QString &consoleSql);
    void MarkApply();
    void SyncGridToQuery();
    int CurrentId() const;

    std::unique_ptr<Ui::TfrmDXClusterList> ui;
    QString FDescription;
    TQueryGridLink GridLink;
};
