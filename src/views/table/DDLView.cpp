/*
 * Shows the tab's definition text in a read-only box with a Copy button floating over its top
 * right corner. The tab holds the text: its ddlChanged signal runs refresh(), which copies the
 * text into the box, while resizing places the button again.
 */
#include "views/table/DDLView.h"

#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"

#include <QClipboard>
#include <QScrollBar>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

DDLView::DDLView(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("ddlView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ddlText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(Fonts::fixed(12));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(12);
    stack->addWidget(m_text);

    // The button is a child of the view but is not in the layout, so it can lie over the text;
    // placeCopyButton() gives it its position.
    m_copy = new QPushButton(Icons::symbol(QStringLiteral("doc.on.doc")), tr("Copy"), this);
    m_copy->setObjectName(QStringLiteral("copyDDL"));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // Taken from the tab and not from the box, so the "Loading…" placeholder is not copied,
        // and a no-break space, which toPlainText() returns as a plain space, is kept.
        clipboard->setText(m_tab->ddl());
    });
    connect(tab, &TabModel::ddlChanged, this, &DDLView::refresh);
    refresh();
}

void DDLView::refresh()
{
    const QString text = m_tab->ddl().isEmpty() ? tr("Loading…") : m_tab->ddl();
    // The raw text: the definition is shown exactly as the engine wrote it.
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
}

void DDLView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCopyButton();
}

void DDLView::placeCopyButton()
{
    m_copy->adjustSize();
    // A visible scroll bar pushes the button left: at width 600, with a button of 80 and a bar of
    // 14, x is 600 - 80 - 8 - 14 = 498.
    const int scrollBar = m_text->verticalScrollBar()->isVisible() ? m_text->verticalScrollBar()->width() : 0;
    m_copy->move(width() - m_copy->width() - 8 - scrollBar, 8);
    m_copy->raise();
}

} // namespace marlox
