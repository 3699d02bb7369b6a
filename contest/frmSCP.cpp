/*
 * Shows whatever match text it is handed and reports whether it is on screen. The contest window
 * reaches it through two static functions of TfrmContest, set in the constructor and cleared in
 * the destructor. The window placement is restored on show and stored on close.
 */
#include "contest/frmSCP.h"
#include "ui_frmSCP.h"

#include "contest/EscFocus.h"
#include "contest/frmContest.h"
#include "core/dmUtils.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <iostream>

TfrmSCP::TfrmSCP(QWidget *owner) : QWidget(owner, Qt::Tool), ui(std::make_unique<Ui::TfrmSCP>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmSCP"));
    ui->mSCP->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui->mSCP);
    TfrmContest::ScpShown = [this] { return isVisible(); };
    TfrmContest::ShowScp = [this](const QString &text) { ShowMatches(text); };
}

TfrmSCP::~TfrmSCP()
{
    // Both functions hold this window's pointer, so they must go before the window does.
    TfrmContest::ScpShown = nullptr;
    TfrmContest::ShowScp = nullptr;
}

void TfrmSCP::ShowMatches(const QString &text)
{
    ui->mSCP->setPlainText(text);
}

QString TfrmSCP::Matches() const
{
    return ui->mSCP->toPlainText();
}

void TfrmSCP::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && dmUtils) {
        try {
            dmUtils->RestoreWindowPlacement(this);
        } catch (const std::exception &e) {
            // A failed restore is logged and the window still opens.
            std::cout << "SCP window: " << e.what() << std::endl;
        }
    }
}

void TfrmSCP::closeEvent(QCloseEvent *event)
{
    try {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    } catch (const std::exception &e) {
        std::cout << "SCP window: " << e.what() << std::endl;
    }
    QWidget::closeEvent(event);
}

void TfrmSCP::keyReleaseEvent(QKeyEvent *event)
{
    // Keys not taken as the Esc that returns focus to the call field go to the base class.
    if (!HandFocusBackOnEsc(event, FocusCallField))
        QWidget::keyReleaseEvent(event);
}
