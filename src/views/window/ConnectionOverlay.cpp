/*
 * Covers its parent with an opaque face that shows where a session stands: ready to connect or
 * counting down, connecting, or failed. Each session signal it listens to leads to rebuild(),
 * which discards the current face and builds a new one from the session's present state, so
 * nothing is patched in place. Buttons and keys only call into the session, and the outcome comes
 * back through those same signals. setActive() shows or hides the whole and owns the token that
 * bounds the automatic connect. The session may go first, so it is checked for null before each
 * use after construction.
 */
#include "views/window/ConnectionOverlay.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "views/shared/FittedLabel.h"
#include "views/shared/FittedScroll.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/PlainText.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/Spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

namespace marlox {

namespace {

// QIcon::pixmap may return an image smaller than the side asked for, so the label centres whatever
// it gets.
QLabel *symbolLabel(const QIcon &symbol, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbol.pixmap(side, side));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void makeSecondary(QLabel &label)
{
    label.setAlignment(Qt::AlignCenter);
    SheetParts::makeSecondary(label);
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // A QLabel guesses the format by default, so a connection name containing tags would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    makeSecondary(*label);
    return label;
}

QFont headline()
{
    return Fonts::ui(13, QFont::DemiBold);
}

QFont monospaced(qreal points)
{
    return Fonts::fixed(points);
}

// The stretches on both sides take the spare width, so the widgets keep their own size instead of
// filling the column.
void addCentredRow(QVBoxLayout *layout, const QList<QWidget *> &widgets)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    layout->addLayout(row);
}

} // namespace

ConnectionOverlay::ConnectionOverlay(Session &session, QWidget *shortcutScope, QWidget *parent)
    : QWidget(parent),
      m_session(&session),
      m_layout(new QVBoxLayout(this)),
      m_returnKey(new QShortcut(QKeySequence(Qt::Key_Return), shortcutScope)),
      m_escapeKey(new QShortcut(QKeySequence(Qt::Key_Escape), shortcutScope))
{
    setObjectName(QStringLiteral("ConnectionOverlay"));
    // A click on the empty area gives the overlay the focus. The shortcuts depend on where the
    // focus is.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills the whole rectangle itself.
    setAutoFillBackground(false);
    m_layout->setContentsMargins(30, 30, 30, 30);
    // The default context would fire anywhere in the window. This one needs the focus in
    // shortcutScope or one of its descendants.
    m_returnKey->setContext(Qt::WidgetWithChildrenShortcut);
    m_escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
    m_enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), shortcutScope);
    m_enterKey->setContext(Qt::WidgetWithChildrenShortcut);
    // Qt reports the keypad's Enter as a key of its own. Forwarding signal to signal leaves one
    // handler with one set of conditions for both keys.
    connect(m_enterKey, &QShortcut::activated, m_returnKey, &QShortcut::activated);

    // Return connects only from the idle or countdown face. While connecting it would start a
    // second attempt, and after a failure a new attempt takes a click on a button.
    connect(m_returnKey, &QShortcut::activated, this, [this] {
        if (isVisible() && m_session && !m_session->state().is(SessionState::connecting)
            && !m_session->state().is(SessionState::failed))
            connectNow();
    });
    // Escape acts only while a countdown is present and leaves a connection attempt under way
    // alone.
    connect(m_escapeKey, &QShortcut::activated, this, [this] {
        if (isVisible() && m_session && m_session->autoConnectCountdown())
            m_session->cancelAutoConnect();
    });

    connect(&session, &Session::stateChanged, this, &ConnectionOverlay::rebuild);
    connect(&session, &Session::autoConnectCountdownChanged, this, &ConnectionOverlay::rebuild);
    connect(&session, &Session::hostKeyPromptChanged, this, &ConnectionOverlay::rebuild);
    connect(&session, &Session::configChanged, this, &ConnectionOverlay::rebuild);
    rebuild();
    // Stays hidden, with a face already built, until setActive(true).
    hide();
}

ConnectionOverlay::~ConnectionOverlay()
{
    // The automatic connect is not tied to this widget's lifetime, so it has to be told to stop.
    if (m_autoConnect)
        m_autoConnect.cancel();
    // The shortcuts are children of shortcutScope, not of the overlay, and would outlive it there.
    // If the scope was destroyed first, the pointers are already null and the deletes do nothing.
    delete m_returnKey;
    delete m_escapeKey;
    delete m_enterKey;
}

void ConnectionOverlay::setActive(bool active)
{
    // Must come before the early return. The keys start out enabled, so a first setActive(false)
    // on the still hidden overlay has nothing else to change but must still switch them off.
    for (QShortcut *key : {m_returnKey.data(), m_escapeKey.data(), m_enterKey.data()}) {
        if (key)
            key->setEnabled(active);
    }
    // Visibility and token must both match already. A repeated setActive(true) then leaves the
    // running countdown alone instead of starting it over.
    if (active == isVisible() && (active == bool(m_autoConnect)))
        return;
    // The old request ends before a new token replaces it, otherwise nothing could cancel it any
    // more.
    if (m_autoConnect) {
        m_autoConnect.cancel();
        m_autoConnect = {};
    }
    setVisible(active);
    if (!active || !m_session)
        return;
    // Siblings created later would otherwise lie above the overlay.
    raise();
    m_autoConnect = CancelToken::create();
    // The task lives on by itself; the token ends it when the overlay goes.
    m_session->autoConnectWhenVisible(m_autoConnect);
}

// Changes the text for display only. The session's message stays as it is, and buildFailed() tests
// the unmodified one for its title.
QString ConnectionOverlay::displayedMessage(const QString &message)
{
    return withoutLineIndents(message);
}

void ConnectionOverlay::paintEvent(QPaintEvent *)
{
    // The material's blur is what keeps the text beneath unreadable; without a blur only
    // an opaque fill in the window colour does that.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void ConnectionOverlay::clearFaces()
{
    // Later, not now: the face being replaced may hold the button whose click got here.
    if (m_face) {
        // The scroll area puts the face inside its viewport, so the scroll area itself is two
        // parents up.
        QWidget *scroll = m_face->parentWidget()->parentWidget();
        // Deletion waits for the event loop, so the old face leaves the layout and is hidden at
        // once. Otherwise it would share the space with its successor.
        m_layout->removeWidget(scroll);
        scroll->hide();
        scroll->deleteLater();
        m_face = nullptr;
    }
}

// Keep no pointers to a face's widgets across calls: a countdown tick alone replaces them all. The
// build functions append to the column between its two stretches, which holds the content at mid
// height.
void ConnectionOverlay::rebuild()
{
    clearFaces();
    if (!m_session)
        return;
    m_face = new QWidget;
    m_face->setObjectName(QStringLiteral("overlayFace"));
    auto *column = new QVBoxLayout(m_face);
    column->setSpacing(12);
    column->addStretch();
    // Over a low content area (a small window with the bottom pane open) the face scrolls
    // whole instead of squeezing its texts to slivers.
    auto *scroll = new FittedScroll(m_face, Qt::Vertical, this);
    // Lets the overlay's own fill show through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout->addWidget(scroll);
    const SessionState &state = m_session->state();
    if (state.is(SessionState::connecting))
        buildConnecting();
    else if (state.is(SessionState::failed))
        buildFailed();
    else
        buildConnectFace();
    column->addStretch();
}

void ConnectionOverlay::buildConnecting()
{
    // The cast relies on rebuild() having given m_face a QVBoxLayout before calling any build
    // function.
    auto *column = static_cast<QVBoxLayout *>(m_face->layout());
    addCentredRow(column, {new Spinner(Spinner::Size::small, m_face)});
    column->addWidget(secondaryLabel(
        QStringLiteral("Connecting to ") + m_session->config().displayName() + QStringLiteral("…"), m_face));
}

void ConnectionOverlay::buildFailed()
{
    auto *column = static_cast<QVBoxLayout *>(m_face->layout());
    column->addWidget(
        symbolLabel(Icons::coloured(QStringLiteral("exclamationmark.triangle.fill"), SystemColors::red()), 32, m_face));
    // A live connection that went away was lost; one that never came up failed.
    const bool lost = m_session->state().message().startsWith(QStringLiteral("Connection lost"));
    // The wording of the message decides, case included: "Connection lost: timeout" gives the
    // first title, and "Timeout" gives the second.
    auto *title = new QLabel(lost ? QStringLiteral("Connection lost") : QStringLiteral("Connection failed"), m_face);
    title->setObjectName(QStringLiteral("failureTitle"));
    title->setFont(headline());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto *message = new FittedLabel(displayedMessage(m_session->state().message()), m_face);
    makeSecondary(*message);
    message->setObjectName(QStringLiteral("failureMessage"));
    // Set after makeSecondary(), so this font holds whatever the helper applies.
    message->setFont(monospaced(12));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // As large as the text asks, up to its maximum: a message of a few lines reads whole
    // and only a long one scrolls. A narrower overlay still squeezes it.
    auto *scroll = new FittedScroll(message, Qt::Vertical, m_face);
    scroll->setMaximumSize(560, 160);
    addCentredRow(column, {scroll});

    // A failure caused by an unknown host key carries a prompt, and only then does the box appear.
    // The labels copy its text and the button captures only the overlay, so the reference is not
    // needed after this block.
    if (const std::optional<HostKeyPrompt> &prompt = m_session->hostKeyPrompt()) {
        auto *box = new QFrame(m_face);
        box->setObjectName(QStringLiteral("hostKeyBox"));
        // The selector names the box by its object name, so the child labels and button don't
        // inherit the style. An alpha of 31 out of 255 is about 12 percent.
        box->setStyleSheet(QStringLiteral("#hostKeyBox { background: rgba(255, 204, 0, 31); border-radius: 8px; }"));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(6);
        // Host "db" with port 22 reads "Unknown SSH host db:22. Fingerprint:".
        auto *question = new QLabel(QStringLiteral("Unknown SSH host ") + prompt->host + u':'
                                        + QString::number(prompt->port) + QStringLiteral(". Fingerprint:"),
                                    box);
        question->setTextFormat(Qt::PlainText);
        question->setFont(Fonts::ui(12));
        question->setAlignment(Qt::AlignCenter);
        inner->addWidget(question);
        // As wide as the fingerprint up to 560 px: a wrapped label guessed a narrow
        // column and broke a one-line fingerprint over three.
        auto *fingerprint = new FittedLabel(prompt->fingerprint, box);
        fingerprint->setObjectName(QStringLiteral("fingerprint"));
        fingerprint->setFont(monospaced(10));
        fingerprint->setMaximumWidth(560);
        fingerprint->setAlignment(Qt::AlignCenter);
        fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        inner->addWidget(fingerprint);
        auto *trust = new QPushButton(QStringLiteral("Trust Host and Connect"), box);
        SheetParts::makeProminent(*trust);
        trust->setDefault(true);
        connect(trust, &QPushButton::clicked, this, [this] {
            if (m_session)
                m_session->trustHostAndConnect();
        });
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(trust);
        row->addStretch();
        inner->addLayout(row);
        addCentredRow(column, {box});
    }

    auto *retry = new QPushButton(QStringLiteral("Retry"), m_face);
    connect(retry, &QPushButton::clicked, this, &ConnectionOverlay::connectNow);
    auto *edit = new QPushButton(QStringLiteral("Edit Connection…"), m_face);
    connect(edit, &QPushButton::clicked, this, [this] {
        if (!m_session)
            return;
        // If the session's app is not an AppModel, the cast gives null and the click does nothing.
        if (auto *app = qobject_cast<AppModel *>(m_session->app()))
            app->setEditingConfig(m_session->config());
    });
    addCentredRow(column, {retry, edit});
}

void ConnectionOverlay::buildConnectFace()
{
    auto *column = static_cast<QVBoxLayout *>(m_face->layout());
    column->addWidget(symbolLabel(Icons::symbol(QStringLiteral("bolt.slash")), 32, m_face));
    auto *name = new QLabel(m_session->config().displayName(), m_face);
    name->setObjectName(QStringLiteral("connectionName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(headline());
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);

    // Presence is what counts, not the value. With 3 the face reads "Connecting in 3…" above
    // Connect Now and Cancel, and 0 would still count as a countdown. Without a value there is
    // only Connect.
    const std::optional<int> countdown = m_session->autoConnectCountdown();
    if (countdown) {
        auto *line = secondaryLabel(QStringLiteral("Connecting in ") + QString::number(*countdown) + QStringLiteral("…"),
                                    m_face);
        line->setObjectName(QStringLiteral("countdown"));
        column->addWidget(line);
    }
    auto *connectButton = new QPushButton(countdown ? QStringLiteral("Connect Now") : QStringLiteral("Connect"), m_face);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setDefault(true);
    connect(connectButton, &QPushButton::clicked, this, &ConnectionOverlay::connectNow);
    QList<QWidget *> buttons{connectButton};
    if (countdown) {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), m_face);
        cancel->setObjectName(QStringLiteral("cancelCountdown"));
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_session)
                m_session->cancelAutoConnect();
        });
        buttons.append(cancel);
    }
    addCentredRow(column, buttons);
}

// Shared by the Return key, Retry and the connect button. It changes nothing in the overlay
// itself; the next face comes from the session's stateChanged.
void ConnectionOverlay::connectNow()
{
    if (m_session)
        m_session->connect();
}

} // namespace marlox
