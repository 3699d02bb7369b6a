// The SOTA export window on both engines: the CSV line of each QSO, the
// source and its order, the questions and refusals, and the choices kept
// across an opening.
#include "tests/exchange/AdifExportFixture.h"

#include "exchange/frmSOTAExport.h"

#include <QRadioButton>

namespace {

// Drives the export window through its widgets by object name, with a recorder that answers its
// message boxes. Window and recorder belong to the fixture, so that they can be replaced within a
// test and taken down in a fixed order.
class TSotaExportTest : public TAdifExportTest
{
protected:
    // The window goes first, then the recorder, and the base fixture last, so that neither of them
    // outlives what the base has set up.
    void TearDown() override
    {
        Sota.reset();
        Recorder.reset();
        TAdifExportTest::TearDown();
    }
    // Builds the new window before the assignment destroys an older one. A test that wants stored
    // choices read back must therefore call Close() first.
    TfrmSOTAExport &Open()
    {
        Sota = std::make_unique<TfrmSOTAExport>();
        Sota->show();
        return *Sota;
    }
    // reject() ends the dialog, and the object is then destroyed, so the next Open() cannot find
    // the choices in old widgets and must read them from where they were stored.
    void Close()
    {
        Sota->reject();
        Sota.reset();
    }
    // Looks a widget up by type and object name. A wrong name or a window not yet opened is
    // reported with that name, and the result is then null.
    template <typename T> T *S(const char *name) const
    {
        T *w = Sota ? Sota->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Edit(const char *name, const QString &text) { S<QLineEdit>(name)->setText(text); }
    void Choose(const char *radio) { S<QRadioButton>(radio)->setChecked(true); }
    // One click on Export with the boxes answered in order.
    void Export(std::initializer_list<TModalResult> answers = {})
    {
        // The old recorder is destroyed before the new one is made. Plain assignment would do it
        // the other way round and have two alive at once. Call counts therefore start from zero
        // with each click.
        Recorder.reset();
        Recorder = std::make_unique<TMessageDlgRecorder>(answers);
        Quiet([&] { S<QPushButton>("btnExport")->click(); });
    }
    QStringList Lines(const QString &path) const
    {
        QStringList lines = ReadFile(path).split(QStringLiteral("\r\n"));
        // The file ends with a line break, which leaves an empty last piece after the split. With
        // that removed, the size of the list is the number of exported lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString Csv() const { return Home.filePath(QStringLiteral("sota.csv")); }
    std::vector<QString> Texts() const
    {
        std::vector<QString> out;
        for (const TMessageDlgCall &c : Recorder->Calls())
            out.push_back(c.Text);
        return out;
    }

    std::unique_ptr<TfrmSOTAExport> Sota;
    std::unique_ptr<TMessageDlgRecorder> Recorder;
};

const QString cNoFilter = QStringLiteral("You didn't set any filter. Do you want to export all QSO?");

TEST_P(TSotaExportTest, EachQsoIsOneLineOfTenFieldsOldestFirst)
{
    // The three QSOs are added out of order, two of them on the same day, so the expected order of
    // 13:45 in January, then 08:59 and 09:05 in March needs sorting by date and by time.
    AddQso({{"qsodate", "2025-03-02"}, {"time_on", "09:05"}, {"callsign", "G4ABC/P"}, {"freq", "50.1"},
            {"mode", "SSB"}, {"award", "OK/JC-012"}, {"qth", "G/LD-001"}, {"remarks", "tnx, nice, 73"}});
    AddQso({{"qsodate", "2025-01-05"}, {"time_on", "13:45"}, {"freq", "14.2857"}, {"award", "OK/JC,012"},
            {"qth", "Berlin, Mitte"}, {"remarks", "first"}});
    AddQso({{"qsodate", "2025-03-02"}, {"time_on", "08:59"}, {"callsign", "OK1XYZ"}, {"freq", "7.0325"},
            {"award", ""}, {"remarks", ""}});
    Open();
    Edit("edtFileName", Csv());
    Edit("edtCallsign", QStringLiteral("XX9XX/P"));
    S<QCheckBox>("chkHisSota")->setChecked(true);
    S<QComboBox>("cmbHisSota")->setCurrentIndex(2);
    // One answer is enough here: the file does not exist yet, so the question about the whole log
    // is the only one.
    Export({mrYes});
    EXPECT_EQ(Texts(), std::vector<QString>{cNoFilter});
    EXPECT_EQ(Recorder->Last().Caption, QStringLiteral("Question ..."));
    // A comma inside a value becomes a blank, since it would otherwise start a new field: "tnx,
    // nice, 73" turns into "tnx  nice  73" with two blanks. Frequencies are rounded to two
    // decimals, 14.2857 to 14.29 and 50.1 to 50.10. Empty values keep their place, so the number
    // of fields stays ten.
    EXPECT_EQ(Lines(Csv()), (QStringList{
                                "V2,XX9XX/P,OK/JC 012,05/01/25,1345,14.29MHz,CW,DL1ABC,Berlin  Mitte,first",
                                "V2,XX9XX/P,,02/03/25,0859,7.03MHz,CW,OK1XYZ,,",
                                "V2,XX9XX/P,OK/JC-012,02/03/25,0905,50.10MHz,SSB,G4ABC/P,G/LD-001,tnx  nice  73",
                            }));
    EXPECT_TRUE(S<QLabel>("lblDone")->isVisible());

    // The field lists: award, comment, qth; the typed summit and note
    // instead; no summit of the other station.
    const struct
    {
        int Own;
        const char *Line;
    } own[] = {{0, "V2,XX9XX/P,OK/JC 012,"}, {1, "V2,XX9XX/P,first,"}, {2, "V2,XX9XX/P,Berlin  Mitte,"}};
    for (const auto &c : own) {
        S<QComboBox>("cmbSota")->setCurrentIndex(c.Own);
        // The second Yes is for overwriting, as the file from the previous export now exists.
        Export({mrYes, mrYes});
        EXPECT_TRUE(Lines(Csv()).value(0).startsWith(QLatin1String(c.Line))) << Lines(Csv()).value(0).toStdString();
    }
    // With this box off the ninth field stays empty, but its comma remains, so the note still
    // stands in the tenth.
    S<QCheckBox>("chkHisSota")->setChecked(false);
    Choose("rbSotaEdt");
    Edit("edtSota", QStringLiteral("OK/JC-001"));
    Choose("rbAddEdtNote");
    Edit("edtNotes", QStringLiteral("tnx, 73"));
    Export({mrYes, mrYes});
    EXPECT_EQ(Lines(Csv()).value(0), QStringLiteral("V2,XX9XX/P,OK/JC-001,05/01/25,1345,14.29MHz,CW,DL1ABC,,tnx  73"));
    Edit("edtSota", QString());
    Export({mrYes, mrYes});
    EXPECT_TRUE(Lines(Csv()).value(1).startsWith(QStringLiteral("V2,XX9XX/P,,02/03/25,"))) << Lines(Csv()).value(1).toStdString();
}

TEST_P(TSotaExportTest, AFilteredListGivesItsQsosInDateOrderWithoutAskingForTheWholeLog)
{
    const char *calls[] = {"DL1AA", "K1ZZ", "OK1MM", "DL2BB"};
    // The dates run backwards, from DL1AA on 4 January to DL2BB on the 1st. The filter's order by
    // call would give DL1AA, DL2BB, OK1MM, so the expected DL2BB, OK1MM, DL1AA can come from date
    // order alone.
    for (int i = 0; i < 4; ++i)
        AddQso({{"qsodate", QStringLiteral("2025-01-0%1").arg(4 - i)}, {"callsign", QLatin1String(calls[i])}});
    Dm->SetFilterParts(QStringLiteral("callsign <> 'K1ZZ'"), QString(), QStringLiteral("order by callsign"));
    Dm->IsFilter = true;
    Open();
    Edit("edtFileName", Csv());
    // No answers are supplied, because with a filter set no question may appear.
    Export();
    Dm->IsFilter = false;
    Dm->ClearFilterParts();
    EXPECT_TRUE(Recorder->Calls().empty());
    QStringList got;
    // section() counts from zero, so 7 is the eighth field, the call of the other station.
    for (const QString &line : Lines(Csv()))
        got << line.section(QLatin1Char(','), 7, 7);
    EXPECT_EQ(got, (QStringList{"DL2BB", "OK1MM", "DL1AA"}));
}

TEST_P(TSotaExportTest, RefusalsAndQuestionsLeaveNoFileOrTheOldOne)
{
    AddQso();
    Open();
    EXPECT_TRUE(Sota->findChildren<QLabel *>().size() > 0);
    for (QLabel *label : Sota->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("This window is not available yet."));
    EXPECT_EQ(S<QLineEdit>("edtCallsign")->text(), QStringLiteral("XX9XX")) << "the station call by default";
    Edit("edtFileName", Csv());

    // No to the first question ends the export before a file is made.
    Export({mrNo});
    EXPECT_EQ(Texts(), std::vector<QString>{cNoFilter});
    EXPECT_FALSE(QFile::exists(Csv()));

    // Blanks alone count as an empty call. The check comes after the question about the whole log,
    // hence the Yes below and the two recorded texts.
    Edit("edtCallsign", QStringLiteral("  "));
    // Puts the focus on another field first, so that finding it on the callsign afterwards shows
    // that the refusal moved it.
    S<QLineEdit>("edtFileName")->setFocus();
    Export({mrYes});
    EXPECT_EQ(Texts(), (std::vector<QString>{cNoFilter, QStringLiteral("Callsign can NOT be empty!")}));
    EXPECT_EQ(Recorder->Last().Caption, QStringLiteral("Error ..."));
    EXPECT_EQ(Recorder->Last().DlgType, mtError);
    EXPECT_EQ(Sota->focusWidget(), S<QLineEdit>("edtCallsign"));
    EXPECT_FALSE(QFile::exists(Csv()));

    Edit("edtCallsign", QStringLiteral("XX9XX"));
    Edit("edtFileName", QStringLiteral(" "));
    Export({mrYes});
    EXPECT_EQ(Recorder->Last().Text, QStringLiteral("You must choose file to export!"));

    // An existing file goes only after the question, and only for a new one.
    Edit("edtFileName", Csv());
    {
        QFile old(Csv());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old file\r\n");
    }
    // The second answer refuses the overwriting, and the old content must then still be there
    // unchanged.
    Export({mrYes, mrNo});
    EXPECT_EQ(Texts(), (std::vector<QString>{cNoFilter, QStringLiteral("File already exists,overwrite it?")}));
    EXPECT_EQ(ReadFile(Csv()), QStringLiteral("old file\r\n"));
    Export({mrYes, mrYes});
    EXPECT_EQ(Recorder->Calls().size(), 2u);
    EXPECT_EQ(Lines(Csv()).size(), 1);

    // A file that cannot be made is reported, and the window says Done.
    const QString missing = Home.filePath(QStringLiteral("missing/sota.csv"));
    // The folder "missing" was never created, so the file cannot be opened. No file exists to be
    // overwritten either, so the two boxes are the question about the log and the error.
    Edit("edtFileName", missing);
    Export({mrYes});
    ASSERT_EQ(Recorder->Calls().size(), 2u);
    EXPECT_TRUE(Recorder->Last().Text.startsWith(QStringLiteral("An error occurred during export:\r\n")))
        << Recorder->Last().Text.toStdString();
    EXPECT_TRUE(S<QLabel>("lblDone")->isVisible());
}

TEST_P(TSotaExportTest, ChoicesComeBackWhenTheWindowIsOpenedAgain)
{
    Open();
    Edit("edtFileName", Csv());
    Choose("rbSotaEdt");
    Edit("edtSota", QStringLiteral("OK/JC-001"));
    S<QComboBox>("cmbSota")->setCurrentIndex(2);
    S<QCheckBox>("chkHisSota")->setChecked(true);
    S<QComboBox>("cmbHisSota")->setCurrentIndex(1);
    Edit("edtCallsign", QStringLiteral("OK1XYZ/P"));
    Choose("rbAddEdtNote");
    Edit("edtNotes", QStringLiteral("73"));
    Close();

    Open();
    EXPECT_EQ(S<QLineEdit>("edtFileName")->text(), Csv());
    EXPECT_TRUE(S<QRadioButton>("rbSotaEdt")->isChecked());
    EXPECT_FALSE(S<QRadioButton>("rbSotaLog")->isChecked());
    EXPECT_EQ(S<QLineEdit>("edtSota")->text(), QStringLiteral("OK/JC-001"));
    EXPECT_EQ(S<QComboBox>("cmbSota")->currentIndex(), 2);
    EXPECT_TRUE(S<QCheckBox>("chkHisSota")->isChecked());
    EXPECT_EQ(S<QComboBox>("cmbHisSota")->currentIndex(), 1);
    EXPECT_EQ(S<QLineEdit>("edtCallsign")->text(), QStringLiteral("OK1XYZ/P"));
    EXPECT_TRUE(S<QRadioButton>("rbAddEdtNote")->isChecked());
    EXPECT_FALSE(S<QRadioButton>("rbAddLogNote")->isChecked());
    EXPECT_EQ(S<QLineEdit>("edtNotes")->text(), QStringLiteral("73"));
    // The folder offered by the save dialog follows the file name that was kept: Home is where the
    // CSV file lies.
    EXPECT_EQ(Sota->SaveDialogFolder, Home.path());

    // The other choice of each pair comes back too.
    Choose("rbSotaLog");
    // A second round with the opposite buttons, since a pair that ignored the stored value could
    // still have passed one of the two rounds by its default.
    Choose("rbAddLogNote");
    Close();
    Open();
    EXPECT_TRUE(S<QRadioButton>("rbSotaLog")->isChecked());
    EXPECT_TRUE(S<QRadioButton>("rbAddLogNote")->isChecked());
}

HAVRIK_DATA_MODULE_ENGINES(TSotaExportTest);

} // namespace
