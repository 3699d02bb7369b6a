#pragma once
// A list of stations as plain lines, with Save; the WAZ, ITU, WAC, WAS and
// DOK windows fill it and show it modally.
#include <QDialog>
#include <QStringList>

#include <memory>

class QFileDialog;
class QPlainTextEdit;

namespace Ui {
class TfrmShowStations;
}

class TfrmShowStations : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmShowStations(QWidget *owner = nullptr);
    ~TfrmShowStations() override;

    void SetLines(const QStringList &lines);
    // Shows the lines modally over the owner.
    static void ShowModal(QWidget *owner, const QStringList &lines);
    QStringList Lines() const;
    QPlainTextEdit *Memo() const;

    // Saves the memo's lines to the file the save dialog returns.
    void btnSaveClick();

    QFileDialog *dlgSave = nullptr;

private:
    std::unique_ptr<Ui::TfrmShowStations> ui;
};
