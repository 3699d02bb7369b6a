// Two combo boxes of the preferences pages: a colour box holding toolkit
// colour values, and a port box that can refresh its list just before it
// drops down.
#pragma once

#include <QComboBox>
#include <QIcon>

// A small square of the colour, system colours as the palette shows them,
// framed so a white one shows.
QIcon ColorSwatch(qint64 color);

class TColorBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TColorBox(QWidget *parent = nullptr);

    // The stored value: 00BBGGRR, or 0x80000000 + index for system colours
    // (as a signed 32-bit number, the way the settings keep it).
    qint64 Selected() const;
    // A value that is not in the list is added under its readable name.
    void SetSelected(qint64 color);

    static constexpr qint64 WindowText = -2147483640; // system colour 8
};

class TPortCombo : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void DropDown();
};
