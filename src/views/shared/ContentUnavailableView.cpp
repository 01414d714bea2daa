/*
 * Stacks a symbol, a title and a wrapped description in a column. The two text labels are the only
 * record of their strings, so the getters read them back from there.
 */
#include "views/shared/ContentUnavailableView.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace marlox {

ContentUnavailableView::ContentUnavailableView(const QString &title, const QString &symbol,
                                               const QString &description, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this))
{
    // Not kept as a member, since nothing changes it later; the parent widget deletes it.
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::symbol(symbol).pixmap(int(Fonts::scaled(36))));
    icon->setAlignment(Qt::AlignCenter);
    m_title->setFont(Fonts::ui(17, QFont::Bold));
    // Plain text keeps a title with angle brackets or tags from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setFont(Fonts::ui(12));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which centres the group.
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch();
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}

} // namespace marlox
