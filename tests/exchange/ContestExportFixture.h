#pragma once
// The contest export windows on an open log of either engine with the
// shipped country tables: QSOs put in with SQL, the log window's list
// filtered through the filter dialog, the windows opened as the log
// window's menu opens them, boxes and file dialogs answered by script,
// the clock fixed at 2025-11-30 08:07:06 UTC.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "logging/frmFilter.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "statistics/AwardStat.h"
#include "tests/data/OpenDataModule.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (const QString &s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}

class TContestExportTest : public TOpenDataModuleTest
{
protected:
    void BeforeOpenLog() override
    {
        StartDxccModule();
    }
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Dm->UserHomeDir = Home.path() + QLatin1Char('/');
        TdmUtils::NowUtc = [] { return QDateTime(QDate(2025, 11, 30), QTime(8, 7, 6), Qt::UTC); };
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        for (const auto &[key, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"Call", "OK2ABC"},
                 {"LOC", "JO60"},
                 {"Name", "Jan"},
                 {"MailingAddress", "Main Street 1"},
                 {"ZipCity", "12345 Praha 4"},
                 {"Email", "jan@example.org"},
                 {"Club", "Test Club"}})
            ConfigIni->WriteString(QStringLiteral("Station"), QLatin1String(key), QLatin1String(value));
        // The editor the windows open files in is recorded, not started.
        ConfigIni->WriteString(QStringLiteral("ExtView"), TdmUtils::PlatformKey(QStringLiteral("txt")),
                               QStringLiteral("/bin/true"));
        Utils->ProgramLauncher = [this](QProcess &process, bool) { Opened << process.arguments().join(u' '); };
        FileAnswers.clear();
        PreviousAnswerer = SetSaveDialogAnswerer([this](QFileDialog *dialog) {
            Dialogs << dialog;
            return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
        });
    }
    void TearDown() override
    {
        SetSaveDialogAnswerer(PreviousAnswerer);
        TdmUtils::NowUtc = nullptr;
        if (Utils)
            Utils->ProgramLauncher = nullptr;
        Boxes.reset();
        Quiet([&] { Window_.reset(); });
        if (Dm)
            Dm->IsFilter = false;
        StopDxccModule();
        TOpenDataModuleTest::TearDown();
    }

    // One QSO of the contest "TEST-CON": DL1ABC on 2025-03-01 from 10:00 to
    // 10:01, CW on 14.025 MHz with 599 both ways, with the given columns on
    // top.
    void AddQso(const QMap<QString, QString> &columns = {})
    {
        QMap<QString, QString> all{{QStringLiteral("qsodate"), QStringLiteral("2025-03-01")},
                                   {QStringLiteral("time_on"), QStringLiteral("10:00")},
                                   {QStringLiteral("time_off"), QStringLiteral("10:01")},
                                   {QStringLiteral("callsign"), QStringLiteral("DL1ABC")},
                                   {QStringLiteral("freq"), QStringLiteral("14.025")},
                                   {QStringLiteral("mode"), QStringLiteral("CW")},
                                   {QStringLiteral("band"), QStringLiteral("20M")},
                                   {QStringLiteral("rst_s"), QStringLiteral("599")},
                                   {QStringLiteral("rst_r"), QStringLiteral("599")},
                                   {QStringLiteral("contestname"), QStringLiteral("TEST-CON")},
                                   {QStringLiteral("adif"), QStringLiteral("230")}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            all[it.key()] = it.value();
        QStringList names, values;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value() == QLatin1String("~"))
                continue; // left NULL
            names << it.key();
            values << QuoteSqlString(it.value());
        }
        Exec(QStringLiteral("INSERT INTO havrik_main (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
             values.join(QLatin1Char(',')) + QLatin1Char(')'));
    }

    // The log window's list filtered on a contest name through the filter
    // dialog, as the log window applies it.
    void FilterContest(const QString &contest = QStringLiteral("TEST-CON"))
    {
        Filter([&](TfrmFilter &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("cmbContestName"))->setEditText(contest);
        });
    }
    // On the callsign field: the calls holding the text.
    void FilterCall(const QString &part)
    {
        Filter([&](TfrmFilter &dialog) { dialog.findChild<QLineEdit *>(QStringLiteral("edtCallSign"))->setText(part); });
    }
    void Filter(const std::function<void(TfrmFilter &)> &set)
    {
        Quiet([&] {
            TfrmFilter dialog;
            set(dialog);
            RunGuarded(&dialog, [&] { dialog.btnOKClick(); });
            ASSERT_FALSE(dialog.FilterSql.isEmpty());
        });
        Dm->IsFilter = true;
    }

    // A new window, as the log window's menu opens it.
    template <typename Window> Window &Open()
    {
        Boxes.reset();
        Quiet([&] { Window_.reset(); });
        auto *w = new Window();
        Window_.reset(w);
        Quiet([&] { w->show(); });
        return *w;
    }
    template <typename T> T *W(const char *name) const
    {
        T *w = Window_ ? Window_->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void SetText(const char *edit, const QString &text) { W<QLineEdit>(edit)->setText(text); }
    // Clicks a button with the boxes recorded (and answered) in Boxes.
    void Click(const char *button, std::initializer_list<TModalResult> answers = {})
    {
        Boxes.reset();
        Boxes = std::make_unique<TMessageDlgRecorder>(answers);
        Quiet([&] { W<QPushButton>(button)->click(); });
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        if (Boxes)
            for (const TMessageDlgCall &call : Boxes->Calls())
                texts << call.Text;
        return texts;
    }
    // A label's text colour: red, or green for a success.
    static bool IsRed(const QLabel *label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); }
    static bool IsGreen(const QLabel *label)
    {
        return label->palette().color(QPalette::WindowText) == QColor(0, 128, 0);
    }

    QString Target(const QString &name) const { return Home.filePath(name); }
    static QString ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The file's lines; every line ends with CR LF.
    static QStringList FileLines(const QString &path)
    {
        QString text = ReadFile(path);
        if (!text.endsWith(QStringLiteral("\r\n")))
            return {QStringLiteral("<no CR LF at the end>"), text};
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir Home;
    std::unique_ptr<QDialog> Window_;
    std::unique_ptr<TMessageDlgRecorder> Boxes;
    QStringList FileAnswers;
    QList<QFileDialog *> Dialogs;
    QStringList Opened;
    TSaveDialogAnswerer PreviousAnswerer;
};
