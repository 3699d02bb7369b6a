#include "spots/frmBandMapGfx.h"

#include "core/dmUtils.h"
#include "platform/HavrikError.h"
#include "spots/BandMapWindows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmBandMapGfx::TfrmBandMapGfx() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Band map"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The graphical band map is not available yet."), this), 1);
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    for (QLabel *&panel : StatusPanels) {
        panel = new QLabel(sbStatus);
        sbStatus->addWidget(panel, 1);
    }
    layout->addWidget(sbStatus);
}

TfrmBandMapGfx *TfrmBandMapGfx::CreateForChoice(const TBandMapChoice &choice)
{
    auto *window = new TfrmBandMapGfx();
    window->Instance = TBandMapInstance{};
    window->Instance.Choice = choice;
    window->setObjectName(ChoiceWindowName(choice));
    window->setWindowTitle(BandMapCaption(choice, QString()));
    return window;
}

void TfrmBandMapGfx::showEvent(QShowEvent *event)
{
    if (!Placed && dmUtils) {
        Placed = true;
        try {
            dmUtils->RestoreWindowPlacementFromSection(this, ChoiceSection(Instance.Choice), true);
        } catch (const std::exception &) {
            // A placement that cannot be read leaves the window where it is.
        }
    }
    QWidget::showEvent(event);
}

void TfrmBandMapGfx::closeEvent(QCloseEvent *event)
{
    try {
        if (dmUtils)
            dmUtils->StoreWindowPlacementToSection(this, ChoiceSection(Instance.Choice));
        SaveInstance();
    } catch (const std::exception &) {
        // The window closes even when its placement cannot be stored.
    }
    BandMapWindows.WindowClosed(this);
    QWidget::closeEvent(event);
}
