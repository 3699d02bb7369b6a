#pragma once
// A one-line label that never asks for more room than it gets: a text too
// long for its width is cut with "..." and shown whole in its tooltip. For
// status-bar panels, whose texts would otherwise widen their window.
#include <QLabel>

class TElidedLabel : public QLabel
{
public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    QString ShownLine() const;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};
