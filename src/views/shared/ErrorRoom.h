#pragma once

#include "model/DatabaseError.h"

#include <QWidget>

#include <optional>

namespace marlox {

class ErrorBanner;

// The place in a sheet where the error of its last operation shows. It keeps the room of
// an error as a server commonly gives one (a message, its advice, a detail, the code) while
// none shows, and of the tallest error it has shown since, so
// that the controls above and below stay where the user aims as errors come and go.
class ErrorRoom : public QWidget {
    Q_OBJECT

public:
    // `bannerName` names the banner that shows an error.
    ErrorRoom(const QString &bannerName, QWidget *parent);

    // Shows the error in a banner without actions, or takes the banner away.
    void showError(const std::optional<DatabaseError> &error);
    ErrorBanner *banner() const { return m_banner; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The sheet keeps its width while it is open: at that width, the room of the tallest
    // error shown is kept.
    void keepTallest();
    // The banner at the top of the room, as high as it needs at the room's width.
    void placeBanner();

    QString m_bannerName;
    ErrorBanner *m_banner = nullptr;
    // Never shown: the banner of a common error, measured for the room kept.
    ErrorBanner *m_common;
    int m_kept = 0;
    int m_keptWidth = -1;
};

} // namespace marlox
