// The choice of which setting groups stay in this computer's local
// settings file: [ConfigStorage] Items, a list of section names each
// followed by ",".
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

namespace Ui {
class TfrmConfigStorage;
}

class TfrmConfigStorage : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConfigStorage(QWidget *owner = nullptr);
    ~TfrmConfigStorage() override;

    void FormShow();
    void btnSaveClick();

    // One row of the dialog: its combo, the text that marks it local in
    // Items, and the sections it adds when set to local.
    struct TStorageGroup
    {
        const char *Combo;
        const char *LookedFor;
        const char *Sections;
    };
    static const std::vector<TStorageGroup> &Groups();
    // Which groups Items names (letter case counting), in the table's order.
    static std::vector<bool> LocalGroups(const QString &items);
    // The Items text for the given choice.
    static QString ItemsFor(const std::vector<bool> &local);

protected:
    void showEvent(class QShowEvent *event) override;

private:
    bool Shown = false;
    std::unique_ptr<Ui::TfrmConfigStorage> ui;
};
