/*
 * Reserves a place for an error banner so that what lies around it need not move when an error
 * comes or goes. The height is the greatest of a hidden sample banner, the banner shown, and the
 * tallest height so far at the present width. showError() and resizeEvent() both update that
 * record and then place the banner by hand.
 */
#include "views/shared/ErrorRoom.h"

#include "views/shared/ErrorBanner.h"

#include <QResizeEvent>

#include <algorithm>

namespace marlox {

namespace {

// A widget with wrapped text has a height that depends on its width; others give their size
// hint's.
int heightAt(const QWidget &widget, int width)
{
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

// An error as a server commonly gives one, a line each: its message, the advice on its
// code, a detail, and the code.
DatabaseError commonError()
{
    DatabaseError error(QStringLiteral("Error"));
    error.sqlState = QStringLiteral("23505");
    error.detail = QStringLiteral("Detail");
    return error;
}

} // namespace

ErrorRoom::ErrorRoom(const QString &bannerName, QWidget *parent)
    : QWidget(parent), m_bannerName(bannerName), m_common(new ErrorBanner(commonError(), {}, {}, this))
{
    m_common->setObjectName(QStringLiteral("errorRoomMeasure"));
    m_common->hide();
    // No layout: a layout's height would stand for the room's own.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a parent layout ask heightForWidth() for the height at the width it gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ErrorRoom::showError(const std::optional<DatabaseError> &error)
{
    if (!error) {
        delete m_banner;
        m_banner = nullptr;
    } else if (m_banner) {
        m_banner->setError(*error);
    } else {
        m_banner = new ErrorBanner(*error, {}, {}, this);
        m_banner->setObjectName(m_bannerName);
        m_banner->show();
    }
    // Measured after the banner has changed and before updateGeometry(), so the layout asks again
    // with the new record in place.
    keepTallest();
    placeBanner();
    updateGeometry();
}

int ErrorRoom::heightForWidth(int width) const
{
    int height = heightAt(*m_common, width);
    if (m_banner)
        height = std::max(height, heightAt(*m_banner, width));
    // The record holds only for the width it was measured at. With 90 kept at width 400 and a
    // sample 70 high, the room stays 90 there after the error has gone, while another width is
    // measured afresh.
    return width == m_keptWidth ? std::max(height, m_kept) : height;
}

QSize ErrorRoom::sizeHint() const
{
    const int width = m_common->sizeHint().width();
    // Before the room has a width of its own, the sample's preferred width stands in.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize ErrorRoom::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ErrorRoom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    keepTallest();
    placeBanner();
}

void ErrorRoom::placeBanner()
{
    if (m_banner)
        m_banner->setGeometry(0, 0, width(), heightAt(*m_banner, width()));
}

void ErrorRoom::keepTallest()
{
    if (width() <= 0)
        return;
    // A new width wraps the text differently, so the old record is dropped.
    if (width() != m_keptWidth) {
        m_keptWidth = width();
        m_kept = 0;
    }
    // The widths are equal here, so heightForWidth() includes the old record and the result can
    // grow but not shrink.
    m_kept = heightForWidth(width());
}

} // namespace marlox
