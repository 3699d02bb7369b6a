// Statistics windows whose own code is not written yet: each is a plain
// modal window with its given name and public members that says so.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

class TStatPlaceholder : public QDialog
{
public:
    TStatPlaceholder(const char *objectName, const QString &caption, QWidget *owner) : QDialog(owner)
    {
        setObjectName(QLatin1String(objectName));
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(caption + QStringLiteral(" is not available yet."), this));
    }
};

class TfrmDOKStat : public TStatPlaceholder
{
public:
    explicit TfrmDOKStat(QWidget *owner = nullptr) : TStatPlaceholder("frmDOKStat", QStringLiteral("DOK statistics"), owner) {}
    int StatKind = 0;
};

class TfrmBigSquareStat : public TStatPlaceholder
{
public:
    explicit TfrmBigSquareStat(QWidget *owner = nullptr)
        : TStatPlaceholder("frmBigSquareStat", QStringLiteral("Big square statistics"), owner) {}
};

class TfrmCountyStat : public TStatPlaceholder
{
public:
    explicit TfrmCountyStat(QWidget *owner = nullptr)
        : TStatPlaceholder("frmCountyStat", QStringLiteral("County statistics"), owner) {}
};

class TfrmRebuildMembStat : public TStatPlaceholder
{
public:
    explicit TfrmRebuildMembStat(QWidget *owner = nullptr)
        : TStatPlaceholder("frmRebuildMembStat", QStringLiteral("Club statistics"), owner) {}
};

// The chart's title is the only part a caller sets.
struct TStatChart
{
    QString Title;
};

class TfrmGraphStat : public TStatPlaceholder
{
public:
    explicit TfrmGraphStat(QWidget *owner = nullptr) : TStatPlaceholder("frmGraphStat", QStringLiteral("Graph"), owner) {}
    TStatChart chrtStat;
    void PrepareChart() {}
};

inline TfrmBigSquareStat *frmBigSquareStat = nullptr;
inline TfrmCountyStat *frmCountyStat = nullptr;
