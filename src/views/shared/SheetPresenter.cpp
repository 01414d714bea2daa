/*
 * Compares the model's value with the sheet held and opens or closes the sheet to match, with a
 * new dialog for each opening.
 */
#include "views/shared/SheetPresenter.h"

namespace marlox {

SheetPresenter::SheetPresenter(QWidget *host, std::function<bool()> present,
                               std::function<QDialog *(QWidget *)> create, std::function<void()> clear)
    : QObject(host), m_host(host), m_present(std::move(present)), m_create(std::move(create)),
      m_clear(std::move(clear))
{
}

void SheetPresenter::sync()
{
    const bool present = m_present();
    if (present && !m_sheet) {
        m_sheet = m_create(m_host);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_sheet, &QDialog::finished, this, [this] {
            // Forgotten first, so a sync() set off by m_clear() finds no sheet left to close.
            m_sheet = nullptr;
            m_clear();
        });
        m_sheet->open();
    } else if (!present && m_sheet) {
        // Emptied before done(), whose finished signal runs the lambda above.
        QPointer<QDialog> closing = std::exchange(m_sheet, nullptr);
        closing->done(QDialog::Rejected);
    }
}

} // namespace marlox
