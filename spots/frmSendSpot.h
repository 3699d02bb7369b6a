// Checks and completes a DX spot before the QSO window sends it to the
// cluster node. The dialog only edits the text; it sends nothing.
#pragma once

#include <QDialog>

#include <array>
#include <memory>

namespace Ui {
class TfrmSendSpot;
class TfrmUserString;
}

// The small input box of the user message: caption "Question", prompt
// "Type in user string".
class TfrmUserString : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserString(QWidget *owner = nullptr);
    ~TfrmUserString() override;
    Ui::TfrmUserString *Form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TfrmUserString> ui;
};

class TfrmSendSpot : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSendSpot(QWidget *owner = nullptr);
    ~TfrmSendSpot() override;
    Ui::TfrmSendSpot *Form() const { return ui.get(); }

    // Set by the caller before showing: the spot text goes into edtSpot.
    void SetSpotText(const QString &text);
    QString ModeRstText; // " " + mode + report
    QString LocatorText; // " " + own locator + "<" + propagation + ">" + station's locator
    // Call, report sent, serial and exchange sent, serial and exchange
    // received, name, greeting: what the user message's macros may insert.
    std::array<QString, 8> MacroValues;

    void FormShow();
    void FormActivate();
    void edtSpotEnter();
    // Enter with a text presses OK; true when the key was handled.
    bool edtSpotKeyPress(QChar key);
    void btnModRstClick();
    void btnLocClick();
    void btnUsrClick();
    void btnUsrMouseDown(Qt::MouseButton button);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString ExpandedUserMessage() const;
    void AppendPart(const QString &part);

    std::unique_ptr<Ui::TfrmSendSpot> ui;
};
