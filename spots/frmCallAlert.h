// The callsign alert list of the open log and its entry dialog. The list
// runs on the data module's general query Q2, on the GUI thread.
#pragma once

#include "spots/QueryGridLink.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmCallAlert;
class TfrmNewCallAlert;
}

class TDataSetModel;

// One alert: a callsign (or a pattern), a band and a mode, "ALL" for any.
class TfrmNewCallAlert : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewCallAlert(QWidget *owner = nullptr);
    ~TfrmNewCallAlert() override;
    Ui::TfrmNewCallAlert *Form() const { return ui.get(); }

    // Set while the list matches entries as patterns: OK then has the log's
    // engine check the pattern first.
    bool CheckPattern = false;

    void FormShow();
    void Button1Click();
    // Selects the value, the first entry ("ALL") for an empty one.
    void SelectBand(const QString &band);
    void SelectMode(const QString &mode);
    // The chosen value, empty for "ALL".
    QString Band() const;
    QString Mode() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmNewCallAlert> ui;
};

class TfrmCallAlert : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCallAlert(QWidget *owner = nullptr);
    ~TfrmCallAlert() override;
    Ui::TfrmCallAlert *Form() const { return ui.get(); }

    void FormShow();
    void FormClose();
    // Reopens the list; id above 0: stands on that row.
    void RefreshList(int id);
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acCloseExecute();

    // Creates the list, shows it modally and frees it.
    static void Run(QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    int CurrentId() const;
    QString CurrentValue(const char *field) const;
    void SyncGridToQuery();
    bool PrepareEntry(TfrmNewCallAlert &entry);

    std::unique_ptr<Ui::TfrmCallAlert> ui;
    TDataSetModel *Model = nullptr;
    TQueryGridLink GridLink;
    bool Closed = false;
};
