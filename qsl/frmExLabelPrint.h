#pragma once
// Writes the QSL label file ("qsl.csv" by default) from the log window's
// QSO list: one line per label with up to the chosen number of QSOs of one
// station, each QSO a block of columns, sorted by the DXCC prefix of the
// station (or its manager) and that call; optionally marks them as sent.
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TfrmExLabelPrint;
}

class TSQLQuery;

class TfrmExLabelPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExLabelPrint(QWidget *owner = nullptr);
    ~TfrmExLabelPrint() override;

    // The window over the log window's list, modal.
    static void Run(QWidget *owner);

    void FormShow();
    void FormClose();
    void edtQSOsToLabelExit();
    void chkAllQSOsChange();
    void btnExportClick();

    // The log window's distance text between two locators; set by the
    // program.
    static inline std::function<QString(const QString &myLoc, const QString &loc)> DistanceText;

    // Test hook: called after each QSO of the file was marked and written
    // (1-based).
    static inline std::function<void(int nr)> AfterLabelQso;

    // A per-label text that is not a whole number from 1 to 99 becomes "100".
    static QString NormalizedPerLabel(const QString &text);
    // Every comma replaced by a semicolon.
    static QString RemoveSep(const QString &text);
    // The date in format 0 to 7; empty for any other.
    static QString FormatLabelDate(const QDate &date, int format);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void LoadFieldChoice();
    int QsoBlockWidth() const;
    void FillQslExportTable();
    void WriteQsoColumns(TSQLQuery *row, QString &line) const;

    std::unique_ptr<Ui::TfrmExLabelPrint> ui;
    std::array<bool, 29> FFlags{};
    bool FSplitS = false;
    bool FSplitR = false;
    int FDateFormat = 0;
};
