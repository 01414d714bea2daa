#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

namespace marlox {

// Keeps a sheet open exactly while a model value is present: sync() after every change
// of the value opens or closes it, and any close of the sheet (its buttons, Escape)
// clears the value.
class SheetPresenter : public QObject {
    Q_OBJECT

public:
    SheetPresenter(QWidget *host, std::function<bool()> present, std::function<QDialog *(QWidget *host)> create,
                   std::function<void()> clear);

    void sync();
    QDialog *sheet() const { return m_sheet; }

private:
    QWidget *m_host;
    std::function<bool()> m_present;
    std::function<QDialog *(QWidget *)> m_create;
    std::function<void()> m_clear;
    QPointer<QDialog> m_sheet;
};

} // namespace marlox
