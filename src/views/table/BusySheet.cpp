/*
 * Refuses reject() and close events while the busy flag is set; accept() is not held back, so
 * finished work can still end the sheet.
 */
#include "views/table/BusySheet.h"

#include <QCloseEvent>

namespace marlox {

void BusySheet::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void BusySheet::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    busyChanged();
}

void BusySheet::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace marlox
