// The fldigi link: in fldigi mode the QSO window follows fldigi's log panel
// over XML-RPC; this window shows what the last poll brought and saves the
// QSO on "Save this QSO".
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class Tfrmxfldigi;
}

// One poll's worth of fldigi data.
struct TFldigiLogEntry
{
    QString Freq; // MHz
    QString DateOn, TimeOn, TimeOff;
    QString Call, Name, RstIn, RstOut, State, Province, Qth;
    QString Mode, Submode, Notes, Locator;
    QString TrxState; // "RX" or "TX"
};

class Tfrmxfldigi : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrmxfldigi(QWidget *owner = nullptr);
    ~Tfrmxfldigi() override;

    // One call of a method without parameters; false when fldigi could not
    // be reached or its answer was larger than MaxReplyBytes (refused, with
    // the reason in LastCallError). A fault answer gives an empty value.
    bool XmlRpcCall(const QString &method, QString &value);
    // fldigi's answers are a few hundred bytes; anything near this is not
    // fldigi talking and would only eat memory while the window waits.
    static inline qint64 MaxReplyBytes = 1024 * 1024;
    // Why the last call that returned false failed, when it was refused.
    QString LastCallError;
    // The request sent for a method.
    static QByteArray XmlRpcRequest(const QString &method);
    // The text between the first value tags; empty for a fault.
    static QString XmlRpcValue(const QByteArray &answer);
    void GetFldigiData();
    void ShowEntry(int index);
    void FillNewQSO(int index);
    void btSaveQSOClick();

    // Index 1 the current poll, index 0 the previous one.
    TFldigiLogEntry FldigiEntries[2];
    int FldigiErrorCount = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    std::unique_ptr<Ui::Tfrmxfldigi> ui;
};

inline Tfrmxfldigi *frmxfldigi = nullptr;
