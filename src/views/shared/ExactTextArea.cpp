#include "views/shared/ExactTextArea.h"

#include "concurrency/TextWork.h"
#include "model/TextAreaBlocks.h"
#include "views/shared/SystemColors.h"

#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

namespace marlox {

namespace {

using TextAreaBlocks::kLineMark;

// What a block boundary stands for: a line end, or "" where a long line was cut.
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x2028;
// What a line mark stands for when it is not the value's usual line end.
constexpr int kLineEndProperty = QTextFormat::UserProperty + 0x2029;

// A value up to this long is built at once; a longer one beside the window.
constexpr qsizetype kBuiltInPlace = 65'536;
// A slice of reading a long value leaves the event loop this long at most.
constexpr qint64 kSliceMs = 5;
// How often the progress of a value built beside the window is told.
constexpr int kProgressMs = 50;

QTextBlockFormat breakFormat(const QString &lineEnd)
{
    QTextBlockFormat format;
    format.setProperty(kBreakProperty, lineEnd);
    return format;
}

QTextCharFormat lineEndFormat(const QString &lineEnd, const QString &usual)
{
    QTextCharFormat format;
    if (lineEnd != usual)
        format.setProperty(kLineEndProperty, lineEnd);
    return format;
}

// Writes one block at the cursor; the first block of a text goes on in the cursor's block.
void writeBlock(QTextCursor &cursor, const TextAreaBlocks::Block &block, bool first, const QString &usual)
{
    const QTextCharFormat plain;
    if (!first)
        cursor.insertBlock(breakFormat(block.breakBefore), plain);
    qsizetype done = 0;
    for (const auto &[at, lineEnd] : block.marks) {
        if (at > done)
            cursor.insertText(block.shown.sliced(done, at - done), plain);
        cursor.insertText(QString(kLineMark), lineEndFormat(lineEnd, usual));
        done = at + 1;
    }
    if (done < block.shown.size())
        cursor.insertText(block.shown.sliced(done), plain);
}

void appendWithLineEnds(QString &out, QStringView shown, const QString &lineEnd)
{
    qsizetype done = 0;
    for (qsizetype at = shown.indexOf(kLineMark); at >= 0; at = shown.indexOf(kLineMark, at + 1)) {
        out += shown.sliced(done, at - done);
        out += lineEnd;
        done = at + 1;
    }
    out += shown.sliced(done);
}

// Deletes a document, one of a long value beside the window: freeing its blocks takes
// time. Nothing hears of it any more.
void dispose(QTextDocument *document)
{
    if (document->characterCount() <= kBuiltInPlace) {
        delete document;
        return;
    }
    document->disconnect();
    for (QObject *part : document->findChildren<QObject *>())
        part->disconnect();
    document->setParent(nullptr);
    document->moveToThread(nullptr);
    startTextWork([document] { delete document; });
}

} // namespace

QTextDocument *ExactTextArea::buildDocument(const QString &value, const QString &usual, BuildState *build)
{
    auto *document = new QTextDocument;
    // Building is no edit to undo, and a plain text layout would lay each block out as it
    // comes, which costs more than the building.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    TextAreaBlocks::Splitter splitter(value, usual);
    for (bool first = true; !splitter.atEnd(); first = false) {
        if (build && build->abandoned.load(std::memory_order_relaxed))
            break;
        writeBlock(cursor, splitter.next(), first, usual);
        if (build)
            build->position.store(splitter.position(), std::memory_order_relaxed);
    }
    return document;
}

ExactTextArea::ExactTextArea(QWidget *parent) : QPlainTextEdit(parent)
{
    m_readingSlices.setSingleShot(true);
    m_readingSlices.setInterval(0);
    m_progress.setInterval(kProgressMs);
    connect(&m_progress, &QTimer::timeout, this, &ExactTextArea::loadProgressed);
    connect(&m_readingSlices, &QTimer::timeout, this, &ExactTextArea::readPart);
    // A reading that began before an edit would hand over a text that mixes both.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        ++m_edits;
        m_reading.reset();
        m_readingSlices.stop();
    });
}

ExactTextArea::~ExactTextArea()
{
    if (m_build)
        m_build->abandoned.store(true);
    // The document of a long value goes beside the window; the area lets go of it for a
    // small one of its own.
    QTextDocument *shown = document();
    if (shown->parent() == this && shown->characterCount() > kBuiltInPlace) {
        const QSignalBlocker quiet(this);
        setDocument(nullptr);
        dispose(shown);
    }
}

void ExactTextArea::setValue(const QString &value)
{
    if (isLoading() ? value == m_loaded : value == this->value()) {
        m_loaded = value;
        if (!isLoading()) {
            m_editsShowingLoaded = m_edits;
            document()->setModified(false);
        }
        return;
    }
    if (!isLoading())
        m_interactionBeforeLoad = textInteractionFlags();
    m_reading.reset();
    m_readingSlices.stop();
    if (m_build)
        m_build->abandoned.store(true);
    m_loaded = value;
    const QString usual = TextAreaBlocks::usualLineEnd(value);
    setReadOnly(true);
    if (value.size() <= kBuiltInPlace) {
        m_build.reset();
        m_progress.stop();
        adoptBuild(buildDocument(value, usual, nullptr), usual);
        return;
    }
    m_build = std::make_shared<BuildState>(value.size());
    m_progress.start();
    buildBeside(value, usual);
}

double ExactTextArea::loadedShare() const
{
    if (!m_build || m_build->size == 0)
        return 1;
    return double(m_build->position.load(std::memory_order_relaxed)) / double(m_build->size);
}

QCoro::Task<void> ExactTextArea::buildBeside(QString value, QString usual)
{
    // A long value is built beside the window into a document that then moves to the
    // window's thread: building one of 10 MB takes seconds, and its text grows by copies
    // of all of it.
    const std::shared_ptr<BuildState> build = m_build;
    const QPointer<ExactTextArea> self(this);
    QThread *const windowThread = thread();
    auto building = offGuiThread([value, usual, build, windowThread] {
        QTextDocument *document = buildDocument(value, usual, build.get());
        document->moveToThread(windowThread);
        return document;
    });
    QTextDocument *built = co_await std::move(building);
    if (!self || m_build != build) {
        dispose(built);
        co_return;
    }
    m_build.reset();
    m_progress.stop();
    adoptBuild(built, usual);
}

void ExactTextArea::adoptBuild(QTextDocument *built, const QString &usual)
{
    built->setParent(this);
    // What was set on the document shown stays: its font, margin, tab stops and wrapping.
    const QTextDocument *shown = document();
    built->setDefaultFont(shown->defaultFont());
    built->setDocumentMargin(shown->documentMargin());
    built->setDefaultTextOption(shown->defaultTextOption());
    built->setUndoRedoEnabled(true);
    built->setModified(false);
    built->setDocumentLayout(new QPlainTextDocumentLayout(built));
    m_usualLineEnd = usual;
    m_lastRead.reset();
    m_editsShowingLoaded = m_edits;
    // The text control deletes a document of its own as it lets go of it.
    const QPointer<QTextDocument> previous = document();
    {
        // The value is new, not edited: loaded() says so.
        const QSignalBlocker quiet(this);
        setDocument(built);
    }
    if (previous && previous->parent() == this)
        dispose(previous);
    setTextInteractionFlags(m_interactionBeforeLoad);
    Q_EMIT loaded();
}

QString ExactTextArea::value() const
{
    // A document unchanged since it showed the value given shows that value.
    if (isLoading() || m_edits == m_editsShowingLoaded)
        return m_loaded;
    if (!m_lastRead || m_lastRead->first != m_edits)
        m_lastRead.emplace(m_edits, textBetween(0, document()->characterCount() - 1));
    return m_lastRead->second;
}

QString ExactTextArea::textBetween(int from, int to) const
{
    const QTextDocument *doc = document();
    to = std::min(to, doc->characterCount() - 1);
    QString text;
    if (from >= to)
        return text;
    text.reserve(to - from);
    QHash<int, QString> lineEnds; // by character format
    const auto lineEndOf = [&](const QTextFragment &fragment) -> const QString & {
        const int index = fragment.charFormatIndex();
        auto found = lineEnds.constFind(index);
        if (found == lineEnds.cend()) {
            const QTextCharFormat format = fragment.charFormat();
            found = lineEnds.insert(index, format.hasProperty(kLineEndProperty)
                                               ? format.stringProperty(kLineEndProperty)
                                               : m_usualLineEnd);
        }
        return *found;
    };
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        // The boundary before a block lies just before its first character.
        if (block.position() - 1 >= from) {
            const QTextBlockFormat format = block.blockFormat();
            // A block the document made on its own, as setPlainText does, follows a line feed.
            text += format.hasProperty(kBreakProperty) ? format.stringProperty(kBreakProperty) : QStringLiteral("\n");
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString shown = fragment.text();
            appendWithLineEnds(text, QStringView(shown).sliced(start - fragment.position(), end - start),
                               lineEndOf(fragment));
        }
    }
    return text;
}

void ExactTextArea::readValueInSlices(std::function<void(const QString &)> done)
{
    m_readingSlices.stop();
    if (isLoading() || m_edits == m_editsShowingLoaded) {
        m_reading.reset();
        done(m_loaded);
        return;
    }
    m_reading = Reading{QString(), 0, std::move(done)};
    m_reading->text.reserve(document()->characterCount());
    readPart();
}

void ExactTextArea::readPart()
{
    // About a millisecond's worth of text at a time, until the slice is used up.
    constexpr int kStretch = 262'144;
    const int end = document()->characterCount() - 1;
    QElapsedTimer clock;
    clock.start();
    Reading &reading = *m_reading;
    while (reading.next < end && clock.elapsed() < kSliceMs) {
        const int to = std::min(end, reading.next + kStretch);
        reading.text += textBetween(reading.next, to);
        reading.next = to;
    }
    if (reading.next < end) {
        m_readingSlices.start();
        return;
    }
    // Handed over after the reading is done with, so that `done` may start another.
    Reading read = std::move(*m_reading);
    m_reading.reset();
    m_lastRead.emplace(m_edits, read.text);
    read.done(read.text);
}

bool ExactTextArea::isCut(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(kBreakProperty) && format.stringProperty(kBreakProperty).isEmpty();
}

void ExactTextArea::keyPressEvent(QKeyEvent *event)
{
    if (!isReadOnly()) {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Shift+Return would put a line separator into the value: it breaks the line too.
        if (returnKey && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
            typeLineBreak();
            event->accept();
            return;
        }
        const bool backspace = event->key() == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
        if ((backspace && deleteAcrossCut(false)) || (event->matches(QKeySequence::Delete) && deleteAcrossCut(true))) {
            event->accept();
            return;
        }
    }
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    if (event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::MoveToPreviousChar))
        stepOverCut(before, textCursor().position() > before, false);
    else if (event->matches(QKeySequence::SelectNextChar) || event->matches(QKeySequence::SelectPreviousChar))
        stepOverCut(before, textCursor().position() > before, true);
}

void ExactTextArea::typeLineBreak()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(kLineMark), lineEndFormat(QStringLiteral("\n"), m_usualLineEnd));
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool ExactTextArea::deleteAcrossCut(bool forward)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return false;
    bool crossed = false;
    if (forward) {
        while (cursor.atBlockEnd() && cursor.block().next().isValid() && isCut(cursor.block().next())) {
            cursor.setPosition(cursor.position() + 1);
            crossed = true;
        }
    } else {
        while (cursor.atBlockStart() && isCut(cursor.block())) {
            cursor.setPosition(cursor.position() - 1);
            crossed = true;
        }
    }
    if (!crossed)
        return false;
    if (forward)
        cursor.deleteChar();
    else
        cursor.deletePreviousChar();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void ExactTextArea::stepOverCut(int before, bool forward, bool select)
{
    QTextCursor cursor = textCursor();
    const bool overCut = forward ? cursor.position() == before + 1 && cursor.atBlockStart() && isCut(cursor.block())
                                 : cursor.position() == before - 1 && cursor.atBlockEnd()
            && cursor.block().next().isValid() && isCut(cursor.block().next());
    if (!overCut)
        return;
    cursor.movePosition(forward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                        select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

void ExactTextArea::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColors::secondaryText(this), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF offset = contentOffset();
    const qreal bottom = viewport()->rect().bottom();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > bottom)
            break;
        const QTextLayout *layout = block.layout();
        if (!block.next().isValid() || !isCut(block.next()) || !layout || layout->lineCount() == 0)
            continue;
        // A hook down and back, as a line that goes on below.
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        const qreal size = std::max<qreal>(5, last.height() * 0.4);
        const qreal x = std::min(bounds.left() + last.x() + last.naturalTextWidth() + size * 0.6,
                                 viewport()->rect().right() - size - 1);
        const qreal y = bounds.top() + last.y() + (last.height() - size) / 2;
        QPainterPath hook;
        hook.moveTo(x, y);
        hook.lineTo(x + size, y);
        hook.lineTo(x + size, y + size);
        hook.lineTo(x + size / 3, y + size);
        hook.moveTo(x + size * 2 / 3, y + size * 2 / 3);
        hook.lineTo(x + size / 3, y + size);
        hook.lineTo(x + size * 2 / 3, y + size * 4 / 3);
        painter.drawPath(hook);
    }
}

QMimeData *ExactTextArea::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *mime = new QMimeData;
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

void ExactTextArea::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    // Cut into blocks as a loaded value is, in one undo step.
    TextAreaBlocks::Splitter splitter(source->text(), m_usualLineEnd);
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (bool first = true; !splitter.atEnd(); first = false)
        writeBlock(cursor, splitter.next(), first, m_usualLineEnd);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace marlox
