#include "views/bottom/MessagesView.h"

#include "session/Session.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/MessageLogModel.h"
#include "views/bottom/MessageRowDelegate.h"
#include "views/shared/RowsAtWidth.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QStackedLayout>

#include <algorithm>

namespace marlox {

MessagesView::MessagesView(Session &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_model(new MessageLogModel(session, this)), m_list(new QListView(this)),
      m_pages(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("messagesView"));
    // The log scrolls to its newest line in whatever height the pane leaves it: it sets
    // the pane no least of its own, so the tab's results keep the room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_list->setObjectName(QStringLiteral("messages"));
    m_list->setModel(m_model);
    setFocusProxy(m_list);
    m_list->setItemDelegate(new MessageRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    // A message wraps within its row, so a row is as tall as the pane's width makes it.
    measureRowsAtEveryWidth(*m_list);

    auto *copy = new QAction(tr("Copy"), m_list);
    copy->setObjectName(QStringLiteral("copyMessages"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &MessagesView::copySelection);
    m_list->addAction(copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *empty = BottomParts::emptyText(tr("Errors, notices and connection events appear here."), this);
    empty->setObjectName(QStringLiteral("messagesEmpty"));
    m_pages->addWidget(empty);
    m_pages->addWidget(m_list);

    // Only lines added while the list is shown move it; opening it leaves it at the top.
    connect(m_model, &MessageLogModel::linesAdded, this, [this] {
        m_list->scrollTo(m_model->index(m_model->rowCount() - 1));
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &MessagesView::showEmptyOrList);
    connect(m_model, &QAbstractItemModel::modelReset, this, &MessagesView::showEmptyOrList);
    showEmptyOrList();
}

void MessagesView::showEmptyOrList()
{
    m_pages->setCurrentIndex(m_model->rowCount() == 0 ? 0 : 1);
}

QString MessagesView::selectedText() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &row : rows)
        lines.append(row.data(MessageLogModel::wholeTextRole).toString());
    return lines.join(u'\n');
}

void MessagesView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace marlox
