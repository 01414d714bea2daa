#pragma once

#include <QDialog>

namespace marlox {

// A sheet that runs one database operation: while it is busy, Escape and closing the
// window do nothing, so the sheet stays until the operation has answered.
class BusySheet : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    bool isBusy() const { return m_busy; }
    void reject() override;

protected:
    void setBusy(bool busy);
    void closeEvent(QCloseEvent *event) override;
    // Called when the busy flag changes, for the sheet to enable its buttons.
    virtual void busyChanged() {}

private:
    bool m_busy = false;
};

} // namespace marlox
