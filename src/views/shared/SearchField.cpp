#include "views/shared/SearchField.h"

#include "views/shared/FieldWidth.h"
#include "views/shared/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace marlox {

SearchField::SearchField(const QString &placeholder, const QString &clearName, int glassSize, QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_edit(new QLineEdit(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    auto *glass = new QLabel(this);
    glass->setPixmap(Icons::symbol(QStringLiteral("magnifyingglass")).pixmap(glassSize));
    m_row->addWidget(glass);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    keepPlaceholderWhole(*m_edit);
    m_row->addWidget(m_edit, 1);
    if (clearName.isEmpty())
        return;
    m_clear = new QToolButton(this);
    m_clear->setIcon(Icons::symbol(QStringLiteral("xmark.circle.fill")));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(clearName);
    m_clear->setToolTip(clearName);
    // Its height is kept while it is hidden: the button is taller than a frameless line, and
    // the field would grow, and move what lies under it, with the first letter typed. Its
    // width goes to the line while there is nothing to clear, so that the placeholder shows
    // whole in a narrow pane.
    setMinimumHeight(m_clear->sizeHint().height());
    m_clear->hide();
    m_row->addWidget(m_clear);
    connect(m_edit, &QLineEdit::textChanged, m_clear, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QToolButton::clicked, m_edit, &QLineEdit::clear);
    m_edit->installEventFilter(this);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_edit->text().isEmpty()) {
            // Claimed before the window's own Escape (a sheet's Cancel, the overlay) sees it.
            if (event->type() == QEvent::KeyPress)
                m_edit->clear();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::addTrailing(QWidget *widget)
{
    m_row->addWidget(widget);
}

} // namespace marlox
