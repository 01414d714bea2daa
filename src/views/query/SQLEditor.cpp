#include "views/query/SQLEditor.h"

#include "views/query/LineNumberRuler.h"
#include "views/query/SQLCompletion.h"
#include "views/query/SQLHighlighter.h"
#include "model/FindMatches.h"
#include "views/shared/Fonts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <limits>

namespace marlox {

namespace {

// A pushed text longer than this goes into the document in parts, each of whole lines
// and about this long, as many per turn of the event loop as fit the time of a part.
constexpr qsizetype kLoadPartUnits = 16 * 1024;
constexpr int kLoadSliceMs = 8;

// Where the part of `text` that starts at `from` ends: after the line feed that ends
// the line holding its last unit, or at the end of the text.
qsizetype partEnd(const QString &text, qsizetype from)
{
    if (text.size() - from <= kLoadPartUnits)
        return text.size();
    const qsizetype lineEnd = text.indexOf(u'\n', from + kLoadPartUnits - 1);
    return lineEnd < 0 ? text.size() : lineEnd + 1;
}

// Input through which the user acts on the text: it waits for the whole of it.
bool actsOnText(QEvent::Type type)
{
    switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QString withLineFeeds(QString text)
{
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

} // namespace

SQLEditor::SQLEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("sqlEditor"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(6);
    document()->clearUndoRedoStacks(); // the margin is a change of the document, not the user's
    setFontSize(m_fontSize);

    // The text is brought up to date before the colours follow an edit.
    connect(document(), &QTextDocument::contentsChange, this, &SQLEditor::onContentsChange);
    m_highlighter = new SQLHighlighter(document(), m_flavour, SQLColours::forWidget(this));
    m_ruler = new LineNumberRuler(this);
    setViewportMargins(LineNumberRuler::kThickness, 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy != 0)
            m_ruler->scroll(0, dy);
        else
            m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });

    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->popup()->setObjectName(QStringLiteral("completionList"));
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &SQLEditor::insertCompletion);

    connect(this, &QPlainTextEdit::textChanged, this, &SQLEditor::onTextChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SQLEditor::onSelectionChanged);
    connect(this, &QPlainTextEdit::selectionChanged, this, &SQLEditor::onSelectionChanged);

    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(0);
    connect(m_loadTimer, &QTimer::timeout, this, [this] { loadPart(kLoadSliceMs); });

    // A long text's aliases are read while the user looks at it, not at the first list.
    m_aliasTimer = new QTimer(this);
    m_aliasTimer->setSingleShot(true);
    m_aliasTimer->setInterval(0);
    connect(m_aliasTimer, &QTimer::timeout, this, [this] {
        if (!m_aliases.update(m_text, QDeadlineTimer(kLoadSliceMs)))
            m_aliasTimer->start();
    });

    m_findMarkTimer = new QTimer(this);
    m_findMarkTimer->setSingleShot(true);
    m_findMarkTimer->setInterval(0);
    connect(m_findMarkTimer, &QTimer::timeout, this, &SQLEditor::updateFindMarks);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SQLEditor::scheduleFindMarks);
}

SQLEditor::~SQLEditor() = default;

QString SQLEditor::documentText(int position, int length) const
{
    QTextCursor range(document());
    range.setPosition(position);
    range.setPosition(position + length, QTextCursor::KeepAnchor);
    QString text = range.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void SQLEditor::onContentsChange(int position, int removed, int added)
{
    scheduleFindMarks();
    if (isLoading())
        return; // the document catches up with m_text
    const qsizetype length = document()->characterCount() - 1; // the last block's end is no text
    const qsizetype oldRemoved = std::clamp<qsizetype>(removed, 0, m_text.size() - position);
    const qsizetype newAdded = std::clamp<qsizetype>(added, 0, length - position);
    if (position < 0 || position > m_text.size() || m_text.size() - oldRemoved + newAdded != length) {
        m_text = document()->toRawText();
        m_text.replace(QChar::ParagraphSeparator, u'\n');
        m_aliases.reset(m_text.size());
        scheduleAliases();
        m_textChanged = true;
        return;
    }
    const QString inserted = documentText(position, int(newAdded));
    // A change of formats only reports its range with the text unchanged.
    if (oldRemoved == newAdded && QStringView(m_text).sliced(position, oldRemoved) == inserted)
        return;
    m_text.replace(position, oldRemoved, inserted);
    m_aliases.edited(position, oldRemoved, inserted.size());
    scheduleAliases();
    m_textChanged = true;
}

void SQLEditor::setSQL(const QString &text)
{
    const QString clean = withLineFeeds(text);
    if (clean != sql()) {
        finishLoading(); // so that each pushed text is an undo step of its own
        m_loadCaret = textCursor().selectionStart();
        m_loadIsUndoable = document()->isUndoAvailable() || !document()->isEmpty();
        m_text = clean;
        m_aliases.reset(m_text.size());
        scheduleAliases();
        m_loadedUpTo = 0;
        loadPart(kLoadSliceMs);
    }
    if (clean != text)
        Q_EMIT sqlEdited(clean);
}

void SQLEditor::finishLoading()
{
    if (!isLoading())
        return;
    m_loadTimer->stop();
    loadPart(std::numeric_limits<int>::max());
}

void SQLEditor::loadPart(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const bool first = m_loadedUpTo == 0;
    m_pushing = true;
    if (first && !m_loadIsUndoable)
        document()->setUndoRedoEnabled(false);
    QTextCursor edit(document());
    if (first) {
        edit.beginEditBlock();
        edit.select(QTextCursor::Document);
        edit.removeSelectedText();
    } else {
        edit.joinPreviousEditBlock(); // the whole load is one undo step
        edit.movePosition(QTextCursor::End);
    }
    do {
        const qsizetype end = partEnd(m_text, m_loadedUpTo);
        edit.insertText(m_text.sliced(m_loadedUpTo, end - m_loadedUpTo));
        m_loadedUpTo = end;
    } while (m_loadedUpTo < m_text.size() && clock.elapsed() < budgetMs);
    edit.endEditBlock();
    const bool done = m_loadedUpTo == m_text.size();
    if (done && !m_loadIsUndoable)
        document()->setUndoRedoEnabled(true); // with nothing to undo
    if (done)
        m_loadedUpTo = -1;
    else
        m_loadTimer->start();
    const int caret = std::min<int>(m_loadCaret, document()->characterCount() - 1);
    if (first || (done && textCursor().position() != caret)) {
        QTextCursor place(document());
        place.setPosition(caret);
        setTextCursor(place);
    }
    m_pushing = false;
    if (done && m_pendingPlace)
        applyPlace();
    if (done && m_errorRange) {
        // Marked while the text was loading, where the document did not reach yet.
        scrollToPosition(m_errorRange->lowerBound);
        paintMarks();
    }
}

void SQLEditor::setFlavour(SQLText::Flavour flavour)
{
    m_flavour = flavour;
    m_highlighter->setFlavour(flavour);
    m_aliases.setFlavour(flavour, m_text.size());
    scheduleAliases();
}

void SQLEditor::setFontSize(qreal designPoints)
{
    m_fontSize = designPoints;
    const QFont font = Fonts::fixed(designPoints);
    setFont(font);
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(u' ') * 4);
    updateGeometry();
}

QSize SQLEditor::minimumSizeHint() const
{
    constexpr int kLeastLines = 3;
    const int text = fontMetrics().lineSpacing() * kLeastLines + 2 * int(document()->documentMargin());
    return {QPlainTextEdit::minimumSizeHint().width(), text + 2 * frameWidth()};
}

int SQLEditor::linesHeight() const
{
    // Wrapped lines count: the document's layout has them.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.lineCount());
    return fontMetrics().lineSpacing() * lines + 2 * int(document()->documentMargin()) + 2 * frameWidth();
}

void SQLEditor::setCompletionLists(std::shared_ptr<const CompletionLists> lists)
{
    m_lists = std::move(lists);
    scheduleAliases();
}

// ---- text and selection

void SQLEditor::onTextChanged()
{
    if (!std::exchange(m_textChanged, false) || m_pushing)
        return;
    const QString text = m_text;
    // The mark goes with the edit before the tab hears of it: the tab still reports the
    // position, and the update the edit sets off marks it again in the edited text.
    if (m_markedError || m_errorRange) {
        m_markedError.reset();
        m_errorRange.reset();
        paintMarks();
    }
    Q_EMIT sqlEdited(text);
    const qsizetype lastLength = std::exchange(m_lastLength, text.size());
    if (m_completer->popup()->isVisible()) {
        complete(); // follows the word being typed, or closes
    } else if (m_autocomplete
               && SQLCompletion::triggers(text, textCursor().selectionStart(), lastLength, composing())) {
        // After the edit has settled: the caret and the new length are in place then.
        QTimer::singleShot(0, this, &SQLEditor::complete);
    }
}

void SQLEditor::closeCompletion()
{
    m_completer->popup()->hide();
}

void SQLEditor::onSelectionChanged()
{
    scheduleFindMarks(); // the current match is the selection
    const QTextCursor cursor = textCursor();
    const qint64 start = cursor.selectionStart();
    const qint64 end = cursor.selectionEnd();
    Q_EMIT caretMoved(start, end > start ? std::optional(TextRange{start, end}) : std::nullopt);
}

bool SQLEditor::composing() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void SQLEditor::applySelectionRequest(const std::optional<TextRange> &range, qint64 token)
{
    if (token == m_appliedSelectionToken || !range)
        return;
    finishLoading();
    m_appliedSelectionToken = token;
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype lower = std::clamp<qsizetype>(range->lowerBound, 0, length);
    const qsizetype upper = std::clamp<qsizetype>(range->upperBound, lower, length);
    QTextCursor cursor(document());
    cursor.setPosition(int(lower));
    cursor.setPosition(int(upper), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

void SQLEditor::restorePlace(qint64 caret, const std::optional<TextRange> &selection, int scroll)
{
    m_pendingPlace = Place{caret, selection, scroll};
    if (!isLoading())
        applyPlace();
}

void SQLEditor::applyPlace()
{
    const Place place = *std::exchange(m_pendingPlace, std::nullopt);
    const qsizetype length = document()->characterCount() - 1;
    QTextCursor cursor(document());
    if (place.selection) {
        cursor.setPosition(int(std::clamp<qsizetype>(place.selection->lowerBound, 0, length)));
        cursor.setPosition(int(std::clamp<qsizetype>(place.selection->upperBound, 0, length)), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(int(std::clamp<qsizetype>(place.caret, 0, length)));
    }
    setTextCursor(cursor);
    m_pendingScroll = place.scroll;
    if (isVisible())
        verticalScrollBar()->setValue(*std::exchange(m_pendingScroll, std::nullopt));
}

void SQLEditor::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_pendingScroll) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_pendingScroll)
                    verticalScrollBar()->setValue(*std::exchange(m_pendingScroll, std::nullopt));
            },
            Qt::QueuedConnection);
    }
}

// ---- error mark

void SQLEditor::setErrorPosition(std::optional<qint64> position)
{
    if (!position) {
        m_scrolledToError.reset();
        if (m_markedError) {
            m_markedError.reset();
            m_errorRange.reset();
            paintMarks();
        }
        return;
    }
    if (position == m_markedError)
        return;
    m_markedError = position;
    const QString text = sql();
    const qsizetype length = text.size();
    const qsizetype offset = std::clamp<qsizetype>(*position - 1, 0, length);
    std::optional<TextRange> found;
    const SQLTokenList tokens = SQLText::tokens(text, m_flavour);
    for (const SQLText::Token &token : tokens) {
        if (token.kind != SQLText::Kind::whitespace && token.range.lowerBound <= offset
            && offset < token.range.upperBound) {
            found = token.range;
            break;
        }
    }
    if (!found) {
        for (const SQLText::Token &token : tokens) {
            if (token.kind != SQLText::Kind::whitespace && token.range.lowerBound >= offset) {
                found = token.range;
                break;
            }
        }
    }
    m_errorRange = found.value_or(TextRange{offset, offset < length ? offset + 1 : offset});
    // A new error is scrolled to once; marked again after each keystroke, it stays where
    // it is, so the lines being typed stay in view.
    if (m_scrolledToError != position) {
        m_scrolledToError = position;
        scrollToPosition(m_errorRange->lowerBound);
    }
    paintMarks();
}

void SQLEditor::paintMarks()
{
    QList<QTextEdit::ExtraSelection> selections;
    const qsizetype length = document()->characterCount() - 1;
    const auto mark = [&](const TextRange &range, const QTextCharFormat &format) {
        if (range.isEmpty() || range.upperBound > length)
            return; // a range that no longer fits the text
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(range.lowerBound));
        selection.cursor.setPosition(int(range.upperBound), QTextCursor::KeepAnchor);
        selection.format = format;
        selections.append(selection);
    };
    const SQLColours colours = SQLColours::forWidget(this);
    // The other matches read in the text colour: a keyword's blue would not read on the
    // tint of a dark window.
    QTextCharFormat match;
    match.setBackground(colours.findMatch);
    match.setForeground(palette().text());
    QTextCharFormat current;
    current.setBackground(palette().highlight());
    current.setForeground(palette().highlightedText());
    for (const TextRange &range : std::as_const(m_findMarks))
        mark(range, range == m_currentMatch ? current : match);
    // Stepping backwards can land on a match that overlaps two of the marked ones.
    if (m_currentMatch && !m_findMarks.contains(*m_currentMatch))
        mark(*m_currentMatch, current);
    // Last, so that it shows on a token that is also a match.
    if (m_errorRange) {
        QTextCharFormat error;
        error.setBackground(colours.errorMark);
        mark(*m_errorRange, error);
    }
    setExtraSelections(selections);
}

// ---- find marks

void SQLEditor::markMatches(const QString &term, Qt::CaseSensitivity cs)
{
    m_findTerm = term;
    m_findCase = cs;
    updateFindMarks();
}

void SQLEditor::scheduleFindMarks()
{
    if (!m_findTerm.isEmpty())
        m_findMarkTimer->start();
}

void SQLEditor::updateFindMarks()
{
    m_findMarkTimer->stop();
    m_findMarks.clear();
    m_currentMatch.reset();
    if (!m_findTerm.isEmpty()) {
        // Only the matches on screen are marked, found again as the view scrolls: the
        // editor walks every mark for each line it paints, and finding every match would
        // read the whole script on each keystroke, so a long script full of matches would
        // slow typing and scrolling. The document holds no more than m_text; while a
        // pushed text loads it holds whole lines of it, and no match spans a line.
        const qsizetype length = document()->characterCount() - 1;
        TextRange window = visibleRange();
        window.upperBound = std::min(window.upperBound, length);
        m_findMarks = findMatches(m_text, m_findTerm, m_findCase, window);
        const QTextCursor cursor = textCursor();
        const TextRange selected{cursor.selectionStart(), cursor.selectionEnd()};
        const bool onScreen = selected.lowerBound < window.upperBound && selected.upperBound > window.lowerBound;
        if (!selected.isEmpty() && onScreen && selected.upperBound <= m_text.size()) {
            const QStringView text = QStringView(m_text).sliced(selected.lowerBound, selected.length());
            const TextRange whole{0, selected.length()};
            if (findMatches(text, m_findTerm, m_findCase, whole) == QList<TextRange>{whole})
                m_currentMatch = selected;
        }
    }
    paintMarks();
}

TextRange SQLEditor::visibleRange() const
{
    QTextCursor top = cursorForPosition(QPoint(0, 0));
    top.movePosition(QTextCursor::StartOfLine);
    QTextCursor bottom = cursorForPosition(QPoint(viewport()->width(), viewport()->height()));
    bottom.movePosition(QTextCursor::EndOfLine);
    return {top.position(), bottom.position()};
}

void SQLEditor::scrollToPosition(qsizetype position)
{
    const QTextBlock block = document()->findBlock(int(position));
    if (!block.isValid())
        return;
    const QTextBlock first = firstVisibleBlock();
    const int visibleLines = std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
    if (block.blockNumber() < first.blockNumber() || block.blockNumber() >= first.blockNumber() + visibleLines)
        verticalScrollBar()->setValue(std::max(0, block.blockNumber() - visibleLines / 3));
}

// ---- completion

void SQLEditor::complete()
{
    const QString text = sql();
    const qsizetype cursor = textCursor().selectionStart();
    m_completionRange = SQLCompletion::completionRange(text, cursor);
    const QStringList entries =
        m_lists && m_completionRange
            ? SQLCompletion::candidates(*m_lists, text, *m_completionRange, m_aliases.aliases(m_text))
            : QStringList();
    if (entries.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completionModel->setStringList(entries);
    m_completer->setCompletionPrefix(QString());
    m_completer->popup()->setCurrentIndex(m_completionModel->index(0));
    QRect rect = cursorRect();
    rect.setWidth(std::max(240, m_completer->popup()->sizeHintForColumn(0) + 24));
    rect.translate(viewportMargins().left(), 0);
    m_completer->complete(rect);
}

void SQLEditor::scheduleAliases()
{
    if (m_lists && !m_aliases.isUpToDate() && !m_aliasTimer->isActive())
        m_aliasTimer->start();
}

void SQLEditor::insertCompletion(const QString &entry)
{
    if (!m_completionRange)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(int(m_completionRange->lowerBound));
    cursor.setPosition(int(std::min<qsizetype>(textCursor().selectionStart(), document()->characterCount() - 1)),
                       QTextCursor::KeepAnchor);
    cursor.insertText(entry);
    setTextCursor(cursor);
    m_completionRange.reset();
}

// ---- keys

bool SQLEditor::isWindowCommand(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Ctrl+K belongs to the assistant and Ctrl+Return to Run Current Statement; the
    // text control would take the first as "delete to end of line".
    return mods == Qt::ControlModifier
           && (key.key() == Qt::Key_K || (key.key() == Qt::Key_Return && !(key.modifiers() & Qt::KeypadModifier)));
}

bool SQLEditor::event(QEvent *event)
{
    if (actsOnText(event->type()))
        finishLoading();
    if (event->type() == QEvent::ShortcutOverride && isWindowCommand(*static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

bool SQLEditor::viewportEvent(QEvent *event)
{
    if (actsOnText(event->type()))
        finishLoading();
    return QPlainTextEdit::viewportEvent(event);
}

void SQLEditor::keyPressEvent(QKeyEvent *event)
{
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore(); // the list takes them
            return;
        default:
            break;
        }
    }
    if (isWindowCommand(*event)) {
        event->ignore(); // inserts nothing, deletes nothing
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
        complete();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        requestFind();
        return;
    }
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        textCursor().insertText(QStringLiteral("    "));
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::ShiftModifier) {
        // Qt would insert U+2028, which the database would receive as is.
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SQLEditor::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_highlighter->setColours(SQLColours::forWidget(this));
        paintMarks();
    }
}

// ---- ruler

void SQLEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_ruler->setGeometry(area.left(), area.top(), LineNumberRuler::kThickness, area.height());
    scheduleFindMarks(); // lines come into view or wrap anew
}

qreal SQLEditor::blockTop(const QTextBlock &block) const
{
    return blockBoundingGeometry(block).translated(contentOffset()).top();
}

qreal SQLEditor::blockHeight(const QTextBlock &block) const
{
    return blockBoundingRect(block).height();
}

QRectF SQLEditor::firstLineRect(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    if (layout && layout->lineCount() > 0)
        return layout->lineAt(0).rect();
    return QRectF(0, 0, 0, fontMetrics().height());
}

} // namespace marlox
