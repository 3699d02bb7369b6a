// The preferences dialog over the program's instances with a log open
// (the QSO window's fixture). The dialog is shown without its own event
// loop, so a test reaches its controls directly; OK and Cancel close it as
// they do when it runs modally.
#pragma once

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/security/Protect.h"
#include "preferences/frmPreferences.h"
#include "tests/logging/QsoWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

// Readable values in the failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

class TPreferencesTest : public TQsoWindowTest
{
protected:
    void TearDown() override
    {
        Close();
        TfrmPreferences::OnReapplyStep = nullptr;
        TfrmPreferences::RunCallAlert = nullptr;
        TfrmPreferences::RunPickListEditor = nullptr;
        TfrmPreferences::InitializeRotor = nullptr;
        TfrmPreferences::BandMapLoadSettings = nullptr;
        TfrmPreferences::ClusterLoadSettings = nullptr;
        TfrmPreferences::RbnLoadFilter = nullptr;
        TfrmPreferences::GraylineLoadSettings = nullptr;
        TfrmPreferences::BandMapGfxReloadSettings = nullptr;
        TfrmPreferences::RunQTHProfiles = nullptr;
        TfrmPreferences::OnLoadWindow = nullptr;
        TfrmPreferences::RunDefaultFreqEditor = nullptr;
        TfrmPreferences::RunSplitEditor = nullptr;
        TfrmPreferences::RunRadioMemories = nullptr;
        TfrmPreferences::RunKeyTexts = nullptr;
        TQsoWindowTest::TearDown();
    }

    // Shows a new dialog (its opening runs) and makes it the active window.
    TfrmPreferences *Open()
    {
        Close();
        Dialog = std::make_unique<TfrmPreferences>(frmNewQSO);
        Dialog->show();
        // The QSO window is active before; focus tests need the dialog to be.
        QApplication::setActiveWindow(Dialog.get());
        EXPECT_TRUE(WaitFor([this] { return Dialog->isActiveWindow(); }));
        return Dialog.get();
    }
    // A dialog still open is cancelled before it is freed, as its callers do.
    void Close()
    {
        if (Dialog && Dialog->isVisible())
            Dialog->reject();
        Dialog.reset();
    }
    template <typename T> T *Child(const char *name) const
    {
        T *widget = Dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *Edit(const char *name) const { return Child<QLineEdit>(name); }
    QCheckBox *Check(const char *name) const { return Child<QCheckBox>(name); }
    QTabWidget *Pages() const { return Child<QTabWidget>("pgPreferences"); }
    QListWidget *List() const { return Child<QListWidget>("lbPreferences"); }
    void ClickOK() { Child<QPushButton>("btnOK")->click(); }
    void ClickCancel() { Child<QPushButton>("btnCancel")->click(); }
    // Moves the focus into the edit and out again to another control.
    void Leave(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->setText(text);
        Child<QLineEdit>(edit == Edit("edtName") ? "edtQTH" : "edtName")->setFocus();
        QApplication::processEvents();
    }
    // A polled condition, with a deadline.
    template <typename F> bool WaitFor(F condition, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    static QString FileText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The protected form as another computer makes it: its key is not ours.
    static QString ProtectedElsewhere(const QString &plain)
    {
        QTemporaryDir elsewhere;
        EXPECT_TRUE(elsewhere.isValid());
        TProtect other(elsewhere.path());
        return other.ProtectText(plain);
    }
    QString Section(const QString &name) const
    {
        QStringList lines;
        ConfigIni->ReadSectionRaw(name, lines);
        return lines.join(QLatin1Char('\n'));
    }

    std::unique_ptr<TfrmPreferences> Dialog;
};
