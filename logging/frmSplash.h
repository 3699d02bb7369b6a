// The window shown while the program starts.
#pragma once

#include <QPixmap>
#include <QWidget>

class TfrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget *owner = nullptr);
    void FormCreate();
    // Draws the picture with the version over it, clipped to the picture.
    void Image1Paint(class QPainter &painter);
    QPixmap Picture;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QWidget *Image1;
};

// The program's logo, drawn at the given size.
QPixmap ProgramLogo(int width, int height);
