/*
 * Shows a button as a two-line field by laying child labels over a painted frame. The constructor
 * builds the labels, then calls refreshLook for their colours and pixmaps and setDatabase for the
 * text. Later palette or enabled changes reach refreshLook through changeEvent. Clicking and
 * pressing stay with the base button, and paintEvent draws only the face and border beneath the
 * labels.
 */
#include "views/sidebar/DatabaseChooser.h"

#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace marlox {

namespace {

constexpr int kSymbolSide = 16;
constexpr int kChevronSide = 10;

} // namespace

DatabaseChooser::DatabaseChooser(QWidget *parent)
    : QAbstractButton(parent), m_symbol(new QLabel(this)), m_caption(new QLabel(QStringLiteral("Database"), this)),
      m_value(new ElidedLabel(Qt::ElideMiddle, this)), m_chevron(new QLabel(this))
{
    setObjectName(QStringLiteral("databaseChooser"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Choose database"));
    m_symbol->setObjectName(QStringLiteral("chooserSymbol"));
    m_caption->setObjectName(QStringLiteral("chooserCaption"));
    m_value->setObjectName(QStringLiteral("chooserValue"));
    m_chevron->setObjectName(QStringLiteral("chooserChevron"));
    m_caption->setFont(Fonts::caption());
    // Mouse events pass the labels by and go straight to the button beneath. The cast gives the
    // braced list a single element type.
    for (QLabel *part : {m_symbol, m_caption, static_cast<QLabel *>(m_value), m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_caption);
    texts->addWidget(m_value);
    auto *row = new QHBoxLayout(this);
    // Room between the text and the frame around it.
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    refreshLook();
    setDatabase(std::nullopt);
}

void DatabaseChooser::setDatabase(const std::optional<QString> &database)
{
    // The full string also becomes the button's text(), which paintEvent does not draw; what is
    // seen is the label's copy, cut to fit.
    const QString shown = database.value_or(QStringLiteral("Choose database…"));
    setText(shown);
    m_value->setFullText(shown);
}

QSize DatabaseChooser::sizeHint() const
{
    // Relies on the layout that the constructor installs, margins included.
    return layout()->sizeHint();
}

QSize DatabaseChooser::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void DatabaseChooser::paintEvent(QPaintEvent *)
{
    // A face of its own, in the palette's button colour, so that the caption's colour is
    // chosen against what it is drawn on.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor face = palette().color(QPalette::Button);
    painter.setBrush(isDown() ? face.darker(110) : face);
    painter.setPen(hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    // Half a pixel in on each side, so that the one-pixel border falls on whole pixels and is not
    // clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void DatabaseChooser::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The caption's tint and both pixmaps are worked out from the palette and the enabled state at
    // one moment, so they would go stale without this.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshLook();
}

void DatabaseChooser::refreshLook()
{
    // Secondary, yet readable on the button's face rather than on the window.
    SheetParts::tintText(*m_caption, SystemColors::readableOn(SystemColors::secondaryText(m_caption),
                                                             palette().color(QPalette::Button)));
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    m_symbol->setPixmap(Icons::symbol(QStringLiteral("cylinder.split.1x2")).pixmap(kSymbolSide, kSymbolSide, mode));
    m_chevron->setPixmap(Icons::symbol(QStringLiteral("chevron.down")).pixmap(kChevronSide, kChevronSide, mode));
}

} // namespace marlox
