// The log window's QSL commands: the LoTW and eQSL upload windows, the QSL
// dates of the current QSO, its station's QSL card and attachments. The
// menus that show the local LoTW export and the dates editor come with the
// rest of the log window's menus.
#include "logging/frmMain.h"

#include "ui_frmMain.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/frmCallAttachment.h"
#include "qsl/frmEditDetails.h"
#include "qsl/frmLoTWExport.h"
#include "qsl/frmQSLViewer.h"
#include "qsl/frmeQSLUpload.h"

QString TfrmMain::CurrentCall() const
{
    TSQLQuery *list = dmData ? dmData->qHAVRIK : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return {};
    const TField *field = list->FindField(QStringLiteral("callsign"));
    return field ? field->AsString() : QString();
}

void TfrmMain::ConnectQslCommands()
{
    auto guarded = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->acUploadQSOToLoTWWeb, [this] {
        TfrmLoTWExport::Run(this, true);
        acRefreshExecute();
    });
    guarded(ui->acExportToLocalFile, [this] {
        TfrmLoTWExport::Run(this, false);
        acRefreshExecute();
    });
    guarded(ui->acEditDetails, [this] {
        if (!CurrentCall().isEmpty() && TfrmEditDetails::Run(this))
            acRefreshExecute();
    });
    guarded(ui->aceQSLUp, [this] {
        TfrmeQSLUpload::Run(this);
        acRefreshExecute();
    });
    guarded(ui->acAttach, [this] {
        const QString call = CurrentCall();
        if (!call.isEmpty())
            TfrmCallAttachment::Run(this, call);
    });
    guarded(ui->acQSLImage, [this] {
        const QString call = CurrentCall();
        if (call.isEmpty())
            return;
        if (ConfigIni->ReadBool(QStringLiteral("ExtView"), QStringLiteral("QSL"), true))
            TfrmQSLViewer::Run(this, call);
        else
            dmUtils->OpenQSLImage(call);
    });
}
