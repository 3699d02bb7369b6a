// The colour controls of the preferences: a swatch and a name a user can
// read, while OK writes each colour back in the settings files' own form.
#include "tests/preferences/PreferencesFixture.h"

#include "preferences/PreferencesWidgets.h"

#include <QComboBox>
#include <QPushButton>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The colour in the middle of a control's swatch.
QColor SwatchColor(const QIcon &icon)
{
    return icon.pixmap(14, 14).toImage().pixelColor(7, 7);
}

} // namespace

TEST_F(TPreferencesTest, ColoursShowASwatchAndANameAndOkKeepsTheirStoredForm)
{
    const QColor window = QApplication::palette().color(QPalette::Base);
    const struct
    {
        const char *Section, *Key, *Control, *Stored, *Shown;
        QColor Swatch;
    } colours[] = {
        {"DXCluster", "NewCountry", "cmbNewCountry", "-2147483640", "Window text",
         QApplication::palette().color(QPalette::Text)},
        {"DXCluster", "NeedQSL", "cmbQSLNeeded", "-2147483643", "Window", window},
        {"Zones", "QSLITU", "clBoxQSLITU", "255", "Red", QColor(255, 0, 0)},
        {"IOTA", "NewIOTA", "clboxNewIOTA", "1193046", "Custom #563412", QColor(0x56, 0x34, 0x12)},
        {"BandMap", "ClusterColor", "cmbFrmDXCColor", "-2147483633", "Button face",
         QApplication::palette().color(QPalette::Button)},
        {"RBN", "20db", "cmbCl20db", "12639424", "Money green", QColor(0xC0, 0xDC, 0xC0)},
        // The grayline lines keep their colours as text.
        {"Program", "GraylineGCLineSPColor", "btnSPColor", "clYellow", "Yellow", QColor(255, 255, 0)},
        {"Program", "GraylineGCLineLPColor", "btnLPColor", "$00123456", "Custom #563412", QColor(0x56, 0x34, 0x12)},
    };
    for (const auto &c : colours)
        ConfigIni->WriteString(S(c.Section), S(c.Key), S(c.Stored));
    Open();
    for (const auto &c : colours) {
        if (auto *box = Dialog->findChild<QComboBox *>(S(c.Control))) {
            EXPECT_EQ(box->currentText(), S(c.Shown)) << c.Control;
            EXPECT_EQ(SwatchColor(box->itemIcon(box->currentIndex())), c.Swatch) << c.Control;
        } else {
            auto *button = Child<QPushButton>(c.Control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), S(c.Shown)) << c.Control;
            EXPECT_EQ(SwatchColor(button->icon()), c.Swatch) << c.Control;
        }
    }
    // No colour box of any page lists a name of the settings' form.
    const QList<TColorBox *> boxes = Dialog->findChildren<TColorBox *>();
    ASSERT_GT(boxes.size(), 20);
    for (const TColorBox *box : boxes)
        for (int i = 0; i < box->count(); ++i) {
            const QString text = box->itemText(i);
            EXPECT_FALSE(text.startsWith(S("cl")) || text.startsWith(S("$")) || text.isEmpty())
                << box->objectName().toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(box->itemIcon(i).isNull()) << box->objectName().toStdString();
        }

    ClickOK();
    for (const auto &c : colours)
        EXPECT_EQ(ConfigIni->ReadString(S(c.Section), S(c.Key), QString()), S(c.Stored)) << c.Key;

    // A colour chosen by its name is written in the settings' form.
    Open();
    auto *box = Child<QComboBox>("cmbNewCountry");
    box->setCurrentIndex(box->findText(S("Blue")));
    ASSERT_EQ(box->currentText(), S("Blue"));
    auto *qsl = Child<QComboBox>("clBoxQSLITU");
    qsl->setCurrentIndex(qsl->findText(S("Window text")));
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("DXCluster"), S("NewCountry"), QString()), S("16711680"));
    EXPECT_EQ(ConfigIni->ReadString(S("Zones"), S("QSLITU"), QString()), S("-2147483640"));
}
