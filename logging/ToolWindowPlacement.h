// Where a tool window goes so that the QSO window does not hide it.
#pragma once

#include <QRect>

class QWidget;

// The frame of a tool window (tool) that would lie under main, moved beside
// it inside area with a small gap: to its right, else its left (top edges
// level), else below, else above it (left edges level). Without room on any
// side it goes into the lower right corner of area and overlaps main there,
// over the statistics rather than the entry fields. A frame clear of main
// stays where it is.
QRect BesideFrame(const QRect &main, const QRect &tool, const QRect &area);

// BesideFrame for two shown windows on main's screen; true when tool ends
// clear of main.
bool MoveBeside(QWidget *tool, const QWidget *main);
