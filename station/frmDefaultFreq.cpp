/*
 * Edits the caption and the five mode frequencies of each band as plain text fields. One walk over
 * a built-in table produces pairs of key and default, and loading, saving and looking up a default
 * all use that walk. A field belongs to a key through its widget name, "edt" plus the key. Showing
 * the dialog fills the fields from ConfigIni, and only OK writes them back.
 */
#include "station/frmDefaultFreq.h"

#include "ui_frmDefaultFreq.h"

#include "core/MyIni.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QShowEvent>

namespace {

const QString cDefFreq = QStringLiteral("DefFreq");

// The order must match TBandDefaults::Values, as both are read with the same index. Each name is
// also the tail of a stored key and of a widget name, so renaming one loses both.
const char *const cColumns[] = {"btn", "cw", "ssb", "rtty", "am", "fm"};

struct TBandDefaults
{
    // The start of the key, not the caption: "70" gives the key "70cw", while the button text is
    // "70cm".
    const char *Band;
    const char *Values[6]; // btn, cw, ssb, rtty, am, fm
};

// 6 m keeps 51300 for every mode but CW.
const TBandDefaults cDefaults[] = {
    {"160", {"160m", "1830", "1845", "1845", "1845", "1845"}},
    {"80", {"80m", "3525", "3750", "3590", "3750", "3750"}},
    {"40", {"40m", "7015", "7080", "7040", "7080", "7080"}},
    {"30", {"30m", "10110", "10130", "10130", "10130", "10130"}},
    {"20", {"20m", "14025", "14195", "14090", "14195", "14195"}},
    {"17", {"17m", "18080", "18140", "18110", "18140", "18140"}},
    {"15", {"15m", "21025", "21255", "21090", "21255", "21255"}},
    {"12", {"12m", "24895", "24925", "24910", "24925", "24925"}},
    {"10", {"10m", "28025", "28550", "28090", "28550", "28550"}},
    {"6", {"6m", "50090", "51300", "51300", "51300", "51300"}},
    {"2", {"2m", "144050", "144300", "144300", "145300", "145300"}},
    {"70", {"70cm", "430000", "430000", "430000", "430000", "430000"}},
};

// Calls visit once per band and column, 72 times in all; band "20" with column 1 gives "20cw" and
// "14025".
template <typename Visit> void ForEachKey(Visit visit)
{
    for (const TBandDefaults &band : cDefaults)
        for (int column = 0; column < 6; ++column)
            visit(QString::fromLatin1(band.Band) + QString::fromLatin1(cColumns[column]),
                  QString::fromLatin1(band.Values[column]));
}

} // namespace

TfrmDefaultFreq::TfrmDefaultFreq(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDefaultFreq>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDefaultFreq::~TfrmDefaultFreq() = default;

void TfrmDefaultFreq::Run(QWidget *owner)
{
    TfrmDefaultFreq dialog(owner);
    ExecStationDialog(dialog);
}

// The walk has no early exit, but no two keys are equal, so at most one match is found. The
// comparison is case-sensitive: "20CW" finds nothing.
QString TfrmDefaultFreq::DefaultOf(const QString &key)
{
    QString found;
    ForEachKey([&](const QString &name, const QString &value) {
        if (name == key)
            found = value;
    });
    return found;
}

void TfrmDefaultFreq::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] { FormShow(); });
    // If the dialog is itself the active window by now, there is nothing to centre on and it stays
    // where it is.
    if (QWidget *main = QApplication::activeWindow(); main && main != this)
        move(main->geometry().center() - rect().center());
}

void TfrmDefaultFreq::FormShow()
{
    ForEachKey([this](const QString &key, const QString &value) {
        if (auto *edit = findChild<QLineEdit *>(QStringLiteral("edt") + key))
            edit->setText(ConfigIni->ReadString(cDefFreq, key, value));
    });
}

void TfrmDefaultFreq::btnOKClick()
{
    // Unchanged fields are written too, so after one OK the built-in defaults stand in the
    // configuration as stored values.
    ForEachKey([this](const QString &key, const QString &) {
        if (auto *edit = findChild<QLineEdit *>(QStringLiteral("edt") + key))
            ConfigIni->WriteString(cDefFreq, key, edit->text());
    });
    accept();
}
