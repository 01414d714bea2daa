#include "views/window/WindowPlace.h"

#include "store/LocalStore.h"

#include <QByteArray>
#include <QWidget>

namespace marlox {

namespace {

const QString kKey = QStringLiteral("windowPlace");

} // namespace

void WindowPlace::restore(QWidget &window, LocalStore &store)
{
    const std::optional<QString> kept = store.setting(kKey);
    if (!kept)
        return;
    // Qt's own record moves a frame that would fall outside today's screens onto one.
    window.restoreGeometry(QByteArray::fromBase64(kept->toLatin1()));
}

void WindowPlace::keep(const QWidget &window, LocalStore &store)
{
    store.setSetting(kKey, QString::fromLatin1(window.saveGeometry().toBase64()));
}

} // namespace marlox
