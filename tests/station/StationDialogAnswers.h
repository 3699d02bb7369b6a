// Answers the station dialogs in place of their event loops: each dialog
// run is shown, handed to the next script in line (nested dialogs take the
// following ones) and closed with Cancel when the script left it open.
#pragma once

#include "station/StationDialogs.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

class TStationDialogAnswers
{
public:
    using TScript = std::function<void(QDialog &dialog)>;

    TStationDialogAnswers()
    {
        StationDialogRunner = [this](QDialog &dialog) {
            Shown << dialog.objectName();
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            if (!Scripts.empty()) {
                const TScript script = Scripts.front();
                Scripts.pop_front();
                script(dialog);
            }
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        };
    }
    ~TStationDialogAnswers() { StationDialogRunner = nullptr; }
    TStationDialogAnswers(const TStationDialogAnswers &) = delete;
    TStationDialogAnswers &operator=(const TStationDialogAnswers &) = delete;

    void Then(TScript script) { Scripts.push_back(std::move(script)); }

    std::deque<TScript> Scripts;
    QStringList Shown; // object names, in order
};
