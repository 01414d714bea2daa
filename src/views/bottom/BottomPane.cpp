#include "views/bottom/BottomPane.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/HistoryView.h"
#include "views/bottom/MessagesView.h"
#include "views/bottom/SavedQueriesView.h"
#include "views/shared/Divider.h"
#include "views/shared/Icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QToolButton>

namespace marlox {

namespace {

// The switch's width where the pane has room; a narrow pane squeezes it down to its
// segments' labels so that Clear keeps its place beside it.
constexpr int kModeControlWidth = 320;

QString modeTitle(BottomMode mode)
{
    switch (mode) {
    case BottomMode::messages: return QObject::tr("Messages");
    case BottomMode::activity: return QObject::tr("Activity");
    case BottomMode::history: return QObject::tr("History");
    case BottomMode::saved: return QObject::tr("Saved");
    }
    return {};
}

} // namespace

BottomPane::BottomPane(AppModel &app, Session &session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(session), m_modes(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("bottomPane"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *modeControl = new QWidget(this);
    modeControl->setObjectName(QStringLiteral("bottomMode"));
    modeControl->setMaximumWidth(kModeControlWidth);
    modeControl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    modeControl->setLayout(segments);
    // The chosen mode stands out in the accent colour on a light and on a dark window.
    modeControl->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 2px 6px; background: palette(button); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"));
    segments->setContentsMargins(0, 0, 0, 0);
    m_modes->setExclusive(true);
    const QList<BottomMode> modes = allBottomModes();
    for (int index = 0; index < modes.size(); ++index) {
        auto *segment = new QToolButton(modeControl);
        segment->setObjectName(QStringLiteral("mode") + toString(modes[index]));
        segment->setText(modeTitle(modes[index]));
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        BottomParts::makeSmall(*segment);
        m_modes->addButton(segment, index);
        segments->addWidget(segment);
    }
    header->addWidget(modeControl);
    header->addStretch(1);

    m_clear = new QPushButton(tr("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearMessages"));
    BottomParts::makeSmall(*m_clear);
    header->addWidget(m_clear);

    m_hide = new QToolButton(this);
    m_hide->setObjectName(QStringLiteral("hideBottom"));
    m_hide->setIcon(Icons::symbol(QStringLiteral("xmark")));
    m_hide->setAutoRaise(true);
    m_hide->setToolTip(tr("Hide (%1)").arg(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J).toString(QKeySequence::NativeText)));
    header->addWidget(m_hide);

    auto *divider = new Divider(this);

    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addLayout(header);
    m_stack->addWidget(divider);

    connect(m_modes, &QButtonGroup::idClicked, this, [this](int index) {
        m_app.setBottomMode(allBottomModes().value(index));
    });
    connect(&m_app, &AppModel::bottomModeChanged, this, &BottomPane::showMode);
    connect(m_clear, &QPushButton::clicked, &m_session, &Session::clearMessages);
    // Hiding writes the flag even when it is already off, and nothing else.
    connect(m_hide, &QToolButton::clicked, this, [this] { m_app.setShowBottom(false); });
    connect(&m_session, &Session::runningChanged, this, &BottomPane::refreshActivityLabel);
    connect(&m_session, &Session::messagesChanged, this, &BottomPane::refreshClear);

    refreshActivityLabel();
    showMode();
}

QAbstractButton *BottomPane::modeButton(int index) const
{
    return m_modes->button(index);
}

void BottomPane::showMode()
{
    const BottomMode mode = m_app.bottomMode();
    m_modes->button(int(allBottomModes().indexOf(mode)))->setChecked(true);
    refreshClear();

    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    switch (mode) {
    case BottomMode::messages: m_view = new MessagesView(m_session, this); break;
    case BottomMode::activity: m_view = new ActivityView(m_session, this); break;
    case BottomMode::history: m_view = new HistoryView(m_app, m_session, this); break;
    case BottomMode::saved: m_view = new SavedQueriesView(m_app, m_session, this); break;
    }
    m_stack->addWidget(m_view, 1);
    m_view->show();
}

void BottomPane::refreshActivityLabel()
{
    const qsizetype running = m_session.running().size();
    const QString title = modeTitle(BottomMode::activity);
    m_modes->button(int(BottomMode::activity))
        ->setText(running > 0 ? title + QStringLiteral(" (%1)").arg(running) : title);
}

void BottomPane::refreshClear()
{
    m_clear->setVisible(m_app.bottomMode() == BottomMode::messages);
    m_clear->setEnabled(!m_session.messages().isEmpty());
}

} // namespace marlox
