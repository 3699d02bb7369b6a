#include "station/StationDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

int ExecStationDialog(QDialog &dialog)
{
    if (StationDialogRunner)
        return StationDialogRunner(dialog);
    return dialog.exec();
}

std::optional<QString> AskStationText(QWidget *owner, const QString &caption, const QString &prompt,
                                      const QString &initial)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgStationText"));
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("lblPrompt"));
    layout->addWidget(label);
    auto *edit = new QLineEdit(initial, &dialog);
    edit->setObjectName(QStringLiteral("edtValue"));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    edit->selectAll();
    edit->setFocus();
    if (ExecStationDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

namespace {

const QRegularExpression &DecimalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+\\.?(\\d*)|\\.(\\d+))\\s*$"));
    return pattern;
}

} // namespace

std::optional<double> ReadDecimal(const QString &text)
{
    if (!DecimalPattern().match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsDecimalWithPlaces(const QString &text, int places)
{
    const QRegularExpressionMatch match = DecimalPattern().match(text);
    if (!match.hasMatch())
        return false;
    const qsizetype decimals = match.capturedLength(2) + match.capturedLength(3);
    return decimals <= places && ReadDecimal(text).has_value();
}

std::optional<qint64> ReadInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
