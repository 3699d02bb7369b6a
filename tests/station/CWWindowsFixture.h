// The CW key strip windows in the program's instances, with a log open, the
// QSO window in CW and a recording keyer behind it.
#pragma once

#include "contest/frmContest.h"
#include "station/fraCWKeys.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/RecordingKeyer.h"

#include "ui_fraCWKeys.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TCWWindowsTest : public TQsoWindowTest
{
protected:
    // The order matters: the base class sets up the QSO window, whose keyer is then swapped and
    // whose mode field is then filled.
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        UseRecordingKeyer();
        Mode()->setEditText(QStringLiteral("CW"));
    }
    void TearDown() override
    {
        // A visible contest window changes the captions and the message behind F1, so it must not
        // stay open for the next test.
        if (frmContest)
            frmContest->hide();
        TQsoWindowTest::TearDown();
    }

    // The present keyer is freed before its pointer is overwritten. The new one shares the log
    // with the fixture, so what it recorded stays readable after it is freed.
    void UseRecordingKeyer()
    {
        frmNewQSO->FreeCWKeyer();
        frmNewQSO->CWKeyer = new TRecordingKeyer(Keyer);
    }
    QComboBox *Mode() { return Widget<QComboBox>("cmbMode"); }
    QLineEdit *Call() { return Widget<QLineEdit>("edtCall"); }
    // Writes only the setting. Captions already on a strip stay until UpdateFKeyLabels runs.
    void Cw(const char *key, const QString &value)
    {
        ConfigIni->WriteString(QStringLiteral("CW"), QString::fromLatin1(key), value);
    }
    // Shows a window and makes it the active one, so keys reach its focus.
    static void ShowActive(QWidget *window)
    {
        window->show();
        window->activateWindow();
        window->raise();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
    }
    static QStringList Captions(const TfraCWKeys *strip)
    {
        QStringList captions;
        for (const QPushButton *button : strip->Buttons())
            captions << button->text();
        return captions;
    }
    // The events are delivered directly, so the result does not depend on where the real pointer
    // is. sendEvent returns after they are handled, so a hint can be checked at once.
    static void Hover(QPushButton *button, bool enter)
    {
        if (enter) {
            QEnterEvent event(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(button, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(button, &event);
        }
    }

    std::shared_ptr<TKeyerLog> Keyer = std::make_shared<TKeyerLog>();
};
