#include "views/bottom/BottomPane.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/HistoryView.h"
#include "views/bottom/MessagesView.h"
#include "views/bottom/SavedQueriesView.h"
#include "views/shared/Divider.h"
#include "views/shared/FittedScroll.h"
#include "views/shared/Icons.h"
#include "views/shared/KeyboardFocus.h"
#include "views/shared/SegmentedControl.h"
#include "views/shared/ToolbarRow.h"

#include <QKeySequence>
#include <QLayoutItem>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace marlox {

namespace {

// The switch's width where the pane has room; a narrow pane squeezes it down to its
// segments' words, and then to their symbols, so that Clear keeps its place beside it.
constexpr int kModeControlWidth = 320;

// Short of room, the mode's own controls give up their words before the switch does.
enum HeaderPriority { modeControls, modeSwitch };

QString modeSymbol(BottomMode mode)
{
    switch (mode) {
    case BottomMode::messages: return QStringLiteral("text.bubble");
    case BottomMode::activity: return QStringLiteral("waveform.path.ecg");
    case BottomMode::history: return QStringLiteral("clock.arrow.circlepath");
    case BottomMode::saved: return QStringLiteral("star");
    }
    return {};
}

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
    : QWidget(parent), m_app(app), m_session(session)
{
    setObjectName(QStringLiteral("bottomPane"));
    // A control of the pane that goes away (a server session's Terminate, a statement's
    // Cancel) leaves the keyboard to the mode's list.
    KeyboardFocus::markHome(this);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    m_header = new ToolbarRow(nullptr, style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal));
    m_header->setContentsMargins(12, 8, 12, 8);
    QStringList titles;
    for (const BottomMode mode : allBottomModes())
        titles.append(modeTitle(mode));
    m_modes = new SegmentedControl(titles, this);
    m_modes->setObjectName(QStringLiteral("bottomMode"));
    m_modes->setPreferredWidth(kModeControlWidth);
    const QList<BottomMode> modes = allBottomModes();
    for (int index = 0; index < modes.size(); ++index) {
        QAbstractButton *segment = m_modes->segment(index);
        segment->setObjectName(QStringLiteral("mode") + toString(modes[index]));
        BottomParts::makeSmall(*segment);
        m_modes->setSymbol(index, modeSymbol(modes[index]), false);
        m_header->setWords(segment, modeSwitch, {modeTitle(modes[index]), {}, false});
    }
    m_header->addElastic(m_modes, 0);
    m_header->addStretch();

    m_clear = new QPushButton(tr("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearMessages"));
    BottomParts::makeSmall(*m_clear);
    m_clear->setIcon(Icons::symbol(QStringLiteral("trash")));
    // Shown in one mode only, it keeps its room in the others: the switch beside it stays.
    QSizePolicy clearPolicy = m_clear->sizePolicy();
    clearPolicy.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(clearPolicy);
    m_header->addControl(m_clear);
    m_header->setWords(m_clear, modeControls, {tr("Clear"), {}, false});

    m_hide = new QToolButton(this);
    m_hide->setObjectName(QStringLiteral("hideBottom"));
    m_hide->setIcon(Icons::symbol(QStringLiteral("xmark")));
    m_hide->setAutoRaise(true);
    m_hide->setToolTip(tr("Hide (%1)").arg(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J).toString(QKeySequence::NativeText)));
    m_header->addControl(m_hide);

    auto *divider = new Divider(this);

    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addLayout(m_header);
    m_stack->addWidget(divider);

    connect(m_modes, &SegmentedControl::activated, this, [this](int index) {
        m_app.setBottomMode(allBottomModes().value(index));
    });
    connect(&m_app, &AppModel::bottomModeChanged, this, &BottomPane::showMode);
    connect(m_clear, &QPushButton::clicked, &m_session, &Session::clearMessages);
    // Hiding writes the flag even when it is already off, and nothing else.
    connect(m_hide, &QToolButton::clicked, this, [this] { m_app.setShowBottom(false); });
    connect(&m_session, &Session::runningChanged, this, &BottomPane::refreshActivityLabel);
    connect(&m_session, &Session::messagesChanged, this, &BottomPane::refreshClear);

    refreshActivityLabel();
    // Measured as the pane's layout counts it: Messages sets no least of its own.
    for (const BottomMode mode : allBottomModes()) {
        const std::unique_ptr<QWidget> measured(viewOf(mode));
        measured->ensurePolished();
        m_tallestModeLeast = std::max(m_tallestModeLeast, QWidgetItem(measured.get()).minimumSize().height());
    }
    showMode();
}

// The header and the divider under it.
int BottomPane::headerHeight() const
{
    int header = 0;
    for (int index = 0; index < m_stack->count(); ++index) {
        if (QLayoutItem *item = m_stack->itemAt(index); item->widget() != m_scroll)
            header += item->minimumSize().height();
    }
    return header;
}

// The header over the tallest mode's least, whichever mode shows: the pane opens tall
// enough for every mode, so a change of mode leaves its header under the pointer.
QSize BottomPane::sizeHint() const
{
    QSize ideal = QWidget::sizeHint();
    ideal.setHeight(headerHeight() + m_tallestModeLeast);
    return ideal;
}

// The header over a line: dragged lower than its modes need, the pane keeps its header
// where it is and its mode scrolls under it.
QSize BottomPane::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    least.setHeight(headerHeight() + fontMetrics().lineSpacing());
    return least;
}

QWidget *BottomPane::viewOf(BottomMode mode)
{
    switch (mode) {
    case BottomMode::messages: return new MessagesView(m_session, this);
    case BottomMode::activity: return new ActivityView(m_session, this);
    case BottomMode::history: return new HistoryView(m_app, m_session, this);
    case BottomMode::saved: return new SavedQueriesView(m_app, m_session, this);
    }
    return new MessagesView(m_session, this);
}

QAbstractButton *BottomPane::modeButton(int index) const
{
    return m_modes->segment(index);
}

void BottomPane::showMode()
{
    const BottomMode mode = m_app.bottomMode();
    m_modes->setCurrentIndex(int(allBottomModes().indexOf(mode)));
    refreshClear();

    if (m_view) {
        m_scroll->takeWidget();
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = viewOf(mode);
    if (!m_scroll) {
        // A window too short for both the tab and the pane's least gives the pane what the
        // tab leaves: the mode then scrolls under the header, which stays put.
        m_scroll = new FittedScroll(m_view, Qt::Vertical, this);
        m_scroll->setObjectName(QStringLiteral("bottomModeScroll"));
        // The keyboard goes to the mode's own controls, never to the frame around them.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_stack->addWidget(m_scroll, 1);
    } else {
        m_scroll->setWidget(m_view);
    }
    m_view->show();
    setFocusProxy(m_view);
}

void BottomPane::refreshActivityLabel()
{
    const qsizetype running = m_session.running().size();
    const QString title = modeTitle(BottomMode::activity);
    m_header->setFullWords(m_modes->segment(int(BottomMode::activity)),
                           running > 0 ? title + QStringLiteral(" (%1)").arg(running) : title);
}

void BottomPane::refreshClear()
{
    m_clear->setVisible(m_app.bottomMode() == BottomMode::messages);
    m_clear->setEnabled(!m_session.messages().isEmpty());
}

} // namespace marlox
