/*
 * Shows a session's assistant as a panel with a banner for an unavailable model, the conversation,
 * quick actions and a question field. Requests leave through send, which passes them to
 * AIPanelModel. Results come back as signals of the AIAssistant, and the refresh methods then
 * reread its state and bring the widgets in line, so the panel keeps no conversation of its own
 * beyond its bubbles. The constructor creates the widgets before it connects anything, because the
 * refreshes use them. The active tab is watched as well, since the actions on offer are judged
 * again whenever it changes.
 */
#include "views/assistant/AIPanel.h"

#include "app/AppModel.h"
#include "session/AIAssistant.h"
#include "session/AIPanelModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/assistant/MessageBubble.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/Divider.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/Spinner.h"
#include "views/shared/WordWrap.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// A short note that wraps as a sentence should: between its phrases (at " · ") where
// each fits a line, else into lines of even length, never leaving a word alone. Its own
// kind of label: a fitted label wraps where the text runs out of room, this one chooses
// its breaks.
class FooterNote : public QLabel {
public:
    FooterNote(QString text, QWidget *parent) : QLabel(parent), m_text(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        // Word wrap also sets the height-for-width flag in the label's size policy; without it a
        // layout would not ask heightForWidth.
        setWordWrap(true);
        setText(m_text);
    }

    int heightForWidth(int width) const override
    {
        // Uses the same arrangement that resizeEvent shows, so the height reserved fits the lines
        // drawn. One line break counts as two lines.
        const QString lines = arranged(width);
        return fontMetrics().lineSpacing() * int(lines.count(u'\n') + 1) + 2 * margin();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString lines = arranged(contentsRect().width());
        // Setting a text asks for a new layout, which can bring another resize; leaving an
        // unchanged arrangement alone ends that circle.
        if (lines != text())
            setText(lines);
    }

private:
    // The lines of the note at `width`, joined by line breaks.
    QString arranged(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        // A width of zero or less, as before the first layout, leaves the note unbroken instead of
        // searching for breaks that cannot exist.
        if (width <= 0 || metrics.horizontalAdvance(m_text) <= width)
            return m_text;
        const QString mark = QStringLiteral(" · ");
        const qsizetype at = m_text.indexOf(mark);
        if (at > 0) {
            // Two characters past the mark's start keep its space and dot, so the first line ends
            // in "·" and the second begins with a word. Only the first mark is tried as a break.
            const QString first = m_text.left(at + 2);
            const QString second = m_text.mid(at + mark.size());
            if (metrics.horizontalAdvance(first) <= width && metrics.horizontalAdvance(second) <= width)
                return first + u'\n' + second;
        }
        // The narrowest width that needs no more lines than `width` does: the lines come
        // out even.
        const QStringList atFull = wrapped(m_text, width);
        int narrow = width;
        // Goes down one pixel at a time until a further step would add a line. If the note takes
        // two lines at 200 and still two at 130, but three at 129, the result is 130.
        while (narrow > 1 && wrapped(m_text, narrow - 1).size() == atFull.size())
            --narrow;
        return wrapped(m_text, narrow).join(u'\n');
    }

    QStringList wrapped(const QString &text, int width) const
    {
        QStringList lines;
        // Each wrapped line is a range within the text; trimming drops the space left where a line
        // was broken.
        for (const WrappedLine &line : wordWrapped(font(), text, width))
            lines.append(text.mid(line.start, line.length).trimmed());
        return lines;
    }

    // The note without line breaks. text() holds the arranged lines, so each new arrangement has
    // to start from here.
    QString m_text;
};

using Reason = LanguageModelAvailability::Reason;

QString symbolOf(AIAction action)
{
    switch (action) {
    case AIAction::chat: return QStringLiteral("bubble.left");
    case AIAction::writeSQL: return QStringLiteral("wand.and.stars");
    case AIAction::explain: return QStringLiteral("questionmark.circle");
    case AIAction::fix: return QStringLiteral("bandage");
    case AIAction::optimize: return QStringLiteral("gauge.with.needle");
    case AIAction::describe: return QStringLiteral("chart.bar.doc.horizontal");
    }
    return {};
}

QString reasonText(const LanguageModelAvailability &availability)
{
    // With no reason given this falls to the general sentence. refreshBanner asks in every state,
    // also when the model is available and the banner hidden.
    switch (availability.unavailableReason.value_or(Reason::other)) {
    case Reason::serviceNotRunning:
        return QStringLiteral("No local model server is running on this computer, so the on-device assistant isn't "
                              "available.");
    case Reason::modelNotPresent:
        return availability.detail.isEmpty()
            ? QStringLiteral("The local model server has no model installed yet. Install one, then check again.")
            : QStringLiteral("The local model server has no model named “%1”. Install it, then check again.")
                  .arg(availability.detail);
    case Reason::other:
        break;
    }
    return availability.detail.isEmpty() ? QStringLiteral("The on-device model is unavailable.")
                                         : QStringLiteral("The on-device model is unavailable. ") + availability.detail;
}

QLabel *styledLabel(const QString &text, const QFont &font, QPalette::ColorRole role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Texts such as errors come from elsewhere; as plain text, any markup in them is shown
    // literally and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setForegroundRole(role);
    return label;
}

} // namespace

// ---- the question field

AIQuestionField::AIQuestionField(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("Ask about your data or describe the query you need…"));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The size hint depends on the number of lines, so the layout must be told to ask again after
    // every edit.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize AIQuestionField::sizeHint() const
{
    // The field grows from one line to five; with seven lines it keeps the height of five and
    // scrolls.
    const int lines = std::clamp(document()->lineCount(), 1, 5);
    const int height = fontMetrics().lineSpacing() * lines + int(document()->documentMargin() * 2) + frameWidth() * 2;
    return {QPlainTextEdit::sizeHint().width(), height};
}

bool AIQuestionField::event(QEvent *event)
{
    // Ctrl+Return belongs to the send button, not to the editor.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::ControlModifier) {
            // An accepted ShortcutOverride would deliver the key to the editor as an ordinary
            // press. Left ignored, it goes on to the shortcut set on m_send.
            event->ignore();
            return false;
        }
    }
    return QPlainTextEdit::event(event);
}

void AIQuestionField::keyPressEvent(QKeyEvent *event)
{
    // Only Return without modifiers submits, and it is not passed on, so no line break is added.
    // Shift+Return reaches the editor and starts a new line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- the panel

AIPanel::AIPanel(AppModel &app, Session &session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(&session), m_pages(new QStackedWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    // The order of the pages matters: index 0 is this notice and index 1 the conversation, and
    // setCurrentIndex picks between them by the aiEnabled setting.
    m_pages->addWidget(new ContentUnavailableView(QStringLiteral("Assistant disabled"), QStringLiteral("sparkles"),
                                                  QStringLiteral("Enable it in Settings → AI assistant."), m_pages));
    auto *page = new QWidget(m_pages);
    m_pages->addWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Banner while the model is unavailable.
    m_banner = new QFrame(page);
    m_banner->setObjectName(QStringLiteral("unavailableBanner"));
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // tint set below would not show.
    m_banner->setAutoFillBackground(true);
    QPalette bannerPalette = m_banner->palette();
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.12);
    bannerPalette.setColor(QPalette::Window, yellow);
    m_banner->setPalette(bannerPalette);
    auto *bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(10, 10, 10, 10);
    bannerColumn->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(m_banner);
    icon->setPixmap(Icons::symbol(QStringLiteral("sparkles")).pixmap(16, 16));
    titleRow->addWidget(icon);
    titleRow->addWidget(styledLabel(QStringLiteral("On-device assistant unavailable"), Fonts::headline(),
                                    QPalette::WindowText, m_banner),
                        1);
    bannerColumn->addLayout(titleRow);
    m_reason = styledLabel(QString(), Fonts::callout(), QPalette::PlaceholderText, m_banner);
    bannerColumn->addWidget(m_reason);
    auto *bannerButtons = new QHBoxLayout;
    auto *howTo = new QPushButton(QStringLiteral("How to Set Up…"), m_banner);
    auto *checkAgain = new QPushButton(QStringLiteral("Check Again"), m_banner);
    // The style draws a button's edge from the window colour: on the banner's faint tint
    // it all but vanished, so the buttons keep the panel's own.
    for (QPushButton *button : {howTo, checkAgain}) {
        QPalette framed = button->palette();
        framed.setColor(QPalette::Window, page->palette().color(QPalette::Window));
        button->setPalette(framed);
        bannerButtons->addWidget(button);
    }
    bannerButtons->addStretch();
    bannerColumn->addLayout(bannerButtons);
    column->addWidget(m_banner);

    // The conversation.
    m_scroll = new QScrollArea(page);
    // The list takes the width of the viewport, so its labels wrap instead of running out
    // sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(m_scroll);
    m_messages = new QVBoxLayout(list);
    m_messages->setContentsMargins(0, 8, 0, 8);
    m_messages->setSpacing(10);
    m_intro = styledLabel(
        QStringLiteral("Ask about the data, describe the query you need, or use a quick action. The model runs on this "
                       "computer and only sees the schema, your current SQL, the last error and (if you tick it) the "
                       "first rows of the current result."),
        Fonts::callout(), QPalette::PlaceholderText, list);
    m_intro->setMargin(10);
    m_messages->addWidget(m_intro);
    // New bubbles are inserted just before this row, which keeps it, and the error after it, below
    // the last message.
    m_thinking = new QWidget(list);
    auto *thinkingRow = new QHBoxLayout(m_thinking);
    thinkingRow->setContentsMargins(10, 0, 10, 0);
    thinkingRow->addWidget(new Spinner(Spinner::Size::small, m_thinking));
    thinkingRow->addWidget(styledLabel(QStringLiteral("Thinking…"), Fonts::caption(), QPalette::PlaceholderText, m_thinking), 1);
    m_messages->addWidget(m_thinking);
    m_error = styledLabel(QString(), Fonts::caption(), QPalette::WindowText, list);
    m_error->setStyleSheet(QStringLiteral("color: red;"));
    m_error->setContentsMargins(10, 0, 10, 0);
    m_messages->addWidget(m_error);
    // Takes the spare height, so a short conversation stays at the top instead of being spread
    // over the panel.
    m_messages->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);

    auto *divider = new Divider(page);
    column->addWidget(divider);

    // Quick actions, wrapped onto a second line where the panel is too narrow for one, so
    // every action stays in reach.
    auto *actionsRow = new QWidget(page);
    actionsRow->setObjectName(QStringLiteral("quickActions"));
    auto *actionsLayout = new FlowLayout(actionsRow, 6);
    actionsLayout->setContentsMargins(8, 6, 8, 6);
    for (AIAction action : kAllAIActions) {
        // Chat has no button here; the question field and the send button cover it.
        if (action == AIAction::chat)
            continue;
        auto *button = new QToolButton(actionsRow);
        button->setText(toString(action));
        button->setIcon(Icons::symbol(symbolOf(action)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // A click leaves the keyboard focus where it was, so typing in the question field can go
        // on.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, action] { send(action); });
        actionsLayout->addWidget(button);
        // Kept by action, so that refreshEnabled can judge each button by the action it sends.
        m_actions.insert(action, button);
    }
    column->addWidget(actionsRow);

    // A small switch, inset as the question below it: this desktop's wider font would
    // otherwise cut its text in the narrowest inspector.
    m_includeResults = new QCheckBox(QStringLiteral("Include current result (first 20 rows)"), page);
    m_includeResults->setFont(Fonts::ui(11));
    auto *checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(8, 0, 8, 0);
    checkRow->addWidget(m_includeResults);
    column->addLayout(checkRow);

    // Question and send.
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(8, 8, 8, 8);
    inputRow->setSpacing(6);
    m_input = new AIQuestionField(page);
    m_send = new QToolButton(page);
    m_send->setIcon(Icons::symbol(QStringLiteral("arrow.up.circle.fill")));
    m_send->setIconSize(QSize(22, 22));
    m_send->setAutoRaise(true);
    m_send->setToolTip(QStringLiteral("Send (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The alignment keeps the field at its hinted height rather than stretching it to the row, and
    // the send button stays level with its last line as it grows.
    inputRow->addWidget(m_input, 1, Qt::AlignBottom);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(inputRow);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 0, 10, 6);
    // The note is read whole: where the panel is too narrow for one line it wraps, and
    // Clear keeps to the top of the row.
    auto *privacy = new FooterNote(QStringLiteral("Runs on-device · nothing leaves this computer"), page);
    privacy->setObjectName(QStringLiteral("privacyNote"));
    privacy->setFont(Fonts::caption2());
    privacy->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(privacy, 1, Qt::AlignVCenter);
    m_clear = new QPushButton(QStringLiteral("Clear"), page);
    m_clear->setFocusPolicy(Qt::NoFocus);
    footer->addWidget(m_clear, 0, Qt::AlignTop);
    column->addLayout(footer);

    // Wiring.
    AIAssistant &assistant = engine();
    connect(howTo, &QPushButton::clicked, this, &AIPanel::showSetupHelp);
    // The task is dropped on purpose: the probe runs on without it, and its outcome arrives
    // through availabilityChanged.
    connect(checkAgain, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto probe = engine().checkAvailability(); });
    connect(m_input, &AIQuestionField::submitted, this, [this] { send(AIAction::chat); });
    connect(m_send, &QToolButton::clicked, this, [this] { send(AIAction::chat); });
    connect(m_input, &QPlainTextEdit::textChanged, this, &AIPanel::refreshEnabled);
    // Works together with the includeResultsChanged connection below, which sets the box from the
    // assistant. The two do not chase each other, because toggled is emitted only when the state
    // really changes.
    connect(m_includeResults, &QCheckBox::toggled, this, [this](bool on) { engine().setIncludeResults(on); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_session)
            engine().reset(SQLDialect::forKind(m_session->config().kind));
    });
    connect(&assistant, &AIAssistant::availabilityChanged, this, [this] {
        refreshBanner();
        refreshEnabled();
    });
    connect(&assistant, &AIAssistant::messagesChanged, this, &AIPanel::refreshConversation);
    connect(&assistant, &AIAssistant::isRespondingChanged, this, [this] {
        refreshConversation();
        refreshEnabled();
    });
    connect(&assistant, &AIAssistant::lastErrorChanged, this, &AIPanel::refreshConversation);
    connect(&assistant, &AIAssistant::includeResultsChanged, this,
            [this] { m_includeResults->setChecked(engine().includeResults()); });
    connect(&app, &AppModel::settingsChanged, this,
            [this] { m_pages->setCurrentIndex(m_app.settings().aiEnabled ? 1 : 0); });
    // Both signals are needed: the active tab can change through the list of tabs as well as
    // through the selection.
    connect(&session, &Session::tabsChanged, this, &AIPanel::watchActiveTab);
    connect(&session, &Session::selectedTabIDChanged, this, &AIPanel::watchActiveTab);

    // The signals report only later changes, so the starting state is set by hand. watchActiveTab
    // ends in refreshEnabled, which covers the buttons too.
    m_pages->setCurrentIndex(m_app.settings().aiEnabled ? 1 : 0);
    m_includeResults->setChecked(assistant.includeResults());
    watchActiveTab();
    refreshBanner();
    refreshConversation();
}

// Dereferences m_session, so it needs a session that still exists.
AIAssistant &AIPanel::engine() const { return AIPanelModel::assistant(*m_session); }

void AIPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_session)
        AIPanelModel::matchDialect(*m_session);
}

void AIPanel::watchActiveTab()
{
    // Drops every connection from the old tab to this panel. This method also runs when the active
    // tab has stayed the same; without the disconnect, each such run would add another set of
    // calls to refreshEnabled.
    if (m_watchedTab)
        disconnect(m_watchedTab, nullptr, this, nullptr);
    m_watchedTab = m_session ? m_session->activeTab() : nullptr;
    if (TabModel *tab = m_watchedTab) {
        // The loop deduces one pointer type for the whole list, so only signals of TabModel with
        // the same signature can be added here; another one needs its own connect.
        for (auto signal : {&TabModel::stateChanged, &TabModel::resultChanged, &TabModel::errorChanged,
                            &TabModel::resultsChanged, &TabModel::selectedResultIndexChanged,
                            &TabModel::cursorUTF16Changed, &TabModel::selectedRangeUTF16Changed})
            connect(tab, signal, this, &AIPanel::refreshEnabled);
    }
    // Outside the test, because losing the last active tab must update the buttons as well.
    refreshEnabled();
}

void AIPanel::refreshBanner()
{
    const LanguageModelAvailability &availability = engine().availability();
    m_banner->setVisible(!availability.isAvailable());
    m_reason->setText(reasonText(availability));
}

void AIPanel::refreshEnabled()
{
    if (!m_session)
        return;
    const bool ready = AIPanelModel::ready(*m_session);
    const QString input = m_input->toPlainText();
    // The session's readiness is asked once and holds for all the buttons, while whether an action
    // applies is asked for each, with the untrimmed text of the field.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(ready && AIPanelModel::applies(*m_session, it.key(), input));
    m_send->setEnabled(ready && AIPanelModel::applies(*m_session, AIAction::writeSQL, input));
    m_clear->setEnabled(!engine().messages().isEmpty());
}

void AIPanel::refreshConversation()
{
    const AIAssistant &assistant = engine();
    const QList<AIMessage> &messages = assistant.messages();
    // Has to be worked out before the bubbles are updated below, while the last one still shows
    // the old text. The size test comes first, so that the index stays within the messages.
    const bool lastGrew = !m_bubbles.isEmpty() && m_bubbles.size() <= messages.size()
        && m_bubbles.last()->message().text != messages[m_bubbles.size() - 1].text;

    // Bubbles follow the messages by position; a reset drops them all.
    while (m_bubbles.size() > messages.size() ||
           (!m_bubbles.isEmpty() && m_bubbles.last()->message().id != messages[m_bubbles.size() - 1].id)) {
        // Removal goes from the end. With three bubbles and one new message after a reset, two are
        // dropped by count and the third because its id differs.
        delete m_bubbles.takeLast();
    }
    // The remaining bubbles are given their message again, so an answer that streams in grows in
    // place instead of being rebuilt.
    for (qsizetype i = 0; i < m_bubbles.size(); ++i)
        m_bubbles[i]->setMessage(messages[i]);
    const bool added = m_bubbles.size() < messages.size();
    // The bubbles' callbacks outlive this call, so they hold copies of this lambda. It tests the
    // session at each use, since a click may come much later.
    auto insertSQL = [this](const QString &sql, bool run) {
        if (m_session)
            AIPanelModel::insert(*m_session, sql, run);
    };
    for (qsizetype i = m_bubbles.size(); i < messages.size(); ++i) {
        auto *bubble = new MessageBubble(
            messages[i], [insertSQL](const QString &sql) { insertSQL(sql, false); },
            [insertSQL](const QString &sql) { insertSQL(sql, true); }, m_scroll->widget());
        // The position is looked up for each bubble, as every insertion moves the thinking row
        // down by one.
        m_messages->insertWidget(m_messages->indexOf(m_thinking), bubble);
        m_bubbles.append(bubble);
    }
    m_intro->setVisible(messages.isEmpty());
    // Waiting for the first words: once the answer streams in, the answer itself shows
    // that the assistant is at work.
    const bool answering = !messages.isEmpty() && messages.last().role == AIMessage::Role::assistant
        && !messages.last().text.isEmpty();
    m_thinking->setVisible(assistant.isResponding() && !answering);
    m_error->setVisible(assistant.lastError().has_value());
    m_error->setText(assistant.lastError().value_or(QString()));
    // Repeated from refreshEnabled, because messagesChanged leads only to this method.
    m_clear->setEnabled(!messages.isEmpty());
    if (added || lastGrew) {
        // Waits for the event loop, so that the new or longer bubble has been laid out; the scroll
        // bar's maximum would still be the old one now. With the panel as context, the call is
        // dropped if the panel goes first, and the list is tested again since a reset may come in
        // between.
        QTimer::singleShot(0, this, [this] {
            if (!m_bubbles.isEmpty())
                m_scroll->ensureWidgetVisible(m_bubbles.last(), 0, 0);
            m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        });
    }
}

void AIPanel::send(AIAction action)
{
    if (!m_session)
        return;
    // Both forms are kept: the trimmed question goes to the assistant, the raw text back into the
    // field if the request is refused.
    const QString raw = m_input->toPlainText();
    const QString question = raw.trimmed();
    // Only chat needs a question; the quick actions pass this test with an empty field.
    if (action == AIAction::chat && question.isEmpty())
        return;
    // A request the assistant cannot take now keeps its question.
    if (!AIPanelModel::ready(*m_session))
        return;
    // Emptied before the request starts, so what is typed while it runs counts as the next
    // question. This also emits textChanged, which runs refreshEnabled.
    m_input->clear();
    const QPointer<AIPanel> self(this);
    // A coroutine's parameters are copied into its frame, but captures stay in the lambda object,
    // which is gone once send returns. So everything is passed by value and nothing captured.
    auto request = [](QPointer<AIPanel> self, QPointer<Session> session, AIAction action, QString question,
                      QString raw) -> QCoro::Task<void> {
        if (!session)
            co_return;
        const bool taken = co_await AIPanelModel::send(*session, action, question);
        // After the wait the panel may be gone or hold a new question. The old text returns only
        // if the request was refused, the panel still exists and the field is empty.
        if (self && !taken && self->m_input->toPlainText().isEmpty())
            self->m_input->setPlainText(raw);
    };
    // The request goes on after this variable is destroyed; nobody waits for its end.
    [[maybe_unused]] auto running = request(self, m_session, action, question, raw);
}

void AIPanel::showSetupHelp()
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Set Up the Assistant"), AIAssistant::setupHelp(),
                                QMessageBox::Ok, this);
    // open returns at once and no pointer to the box is kept, so it has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace marlox
