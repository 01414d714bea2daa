/*
 * Finds and replaces text in an SQL editor. The editor's own text cursor holds the place of the
 * search: find() starts from it and selects the match with it, so the next step goes on from there
 * and replaceCurrent() can tell whether a match is selected. Edits of the search text and the case
 * box go through searchAgain(), the arrows and Return through findNext(), and both rest on find().
 * Marking matches in the editor is a separate step, taken when the bar opens and when text or case
 * changes.
 */
#include "views/query/FindBar.h"

#include "views/query/SQLEditor.h"
#include "views/shared/ClearButton.h"
#include "views/shared/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

namespace marlox {

FindBar::FindBar(SQLEditor *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("findBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(tr("Find"));
    enableClearButton(*m_search);
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("replace"));
    m_replace->setPlaceholderText(tr("Replace"));
    m_matchCase = new QCheckBox(tr("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    auto *previous = new QToolButton(this);
    previous->setIcon(Icons::symbol(QStringLiteral("chevron.up")));
    previous->setToolTip(tr("Previous match (Shift+Return)"));
    auto *next = new QToolButton(this);
    next->setIcon(Icons::symbol(QStringLiteral("chevron.down")));
    next->setToolTip(tr("Next match (Return)"));
    auto *replace = new QPushButton(tr("Replace"), this);
    replace->setObjectName(QStringLiteral("replaceOne"));
    auto *replaceAll = new QPushButton(tr("Replace All"), this);
    replaceAll->setObjectName(QStringLiteral("replaceAll"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *done = new QToolButton(this);
    done->setObjectName(QStringLiteral("closeFind"));
    done->setIcon(Icons::symbol(QStringLiteral("xmark")));
    done->setAutoRaise(true);
    done->setToolTip(tr("Close (Escape)"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_search, previous, next, m_replace, replace, replaceAll,
                                                       m_matchCase, m_status})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(done);

    // Incremental: each edit, and a change of case, searches again.
    connect(m_search, &QLineEdit::textEdited, this, &FindBar::searchAgain);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::searchAgain);
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(replace, &QPushButton::clicked, this, &FindBar::replaceCurrent);
    connect(replaceAll, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(done, &QToolButton::clicked, this, &FindBar::close);
    // The filter sees the keys before the two line edits do, which is how Return and Escape get
    // their meaning here.
    m_search->installEventFilter(this);
    m_replace->installEventFilter(this);
    hide();
}

void FindBar::showFind()
{
    // A selection within one paragraph becomes the search text; selectedText() has a paragraph
    // separator where it crosses into another, and then the earlier text stays. setText() does not
    // send textEdited, so opening the bar does not move the editor's selection.
    const QString selected = m_editor->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_search->setText(selected);
    show();
    m_search->setFocus();
    m_search->selectAll();
    m_editor->markMatches(m_search->text(), caseSensitivity());
}

void FindBar::searchAgain()
{
    // Searching from the start of the selection lets a match grow in place. With "se" selected at
    // 10, typing "l" searches from 10 again and can select "sel" there; from the end of the
    // selection, 12, it would be passed over.
    updateStatus(find(false, true));
    m_editor->markMatches(m_search->text(), caseSensitivity());
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return replaces in the replace box and steps in the search box, where Shift turns
            // the direction round.
            if (watched == m_replace)
                replaceCurrent();
            else
                findNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool FindBar::findNext(bool backwards)
{
    const bool found = find(backwards, false);
    updateStatus(found);
    return found;
}

bool FindBar::find(bool backwards, bool fromSelectionStart)
{
    const QString needle = m_search->text();
    if (needle.isEmpty())
        return false;
    m_editor->finishLoading(); // a match may lie in the part still loading
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    if (m_matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    // With a selection, a forward search begins behind it and a backward one before it, so
    // repeated calls move from match to match.
    QTextCursor from = m_editor->textCursor();
    if (fromSelectionStart)
        from.setPosition(from.selectionStart());
    QTextCursor match = m_editor->document()->find(needle, from, flags);
    if (match.isNull()) {
        // Wrap around once.
        QTextCursor edge(m_editor->document());
        // A new cursor stands at the start, which suits a forward search; a backward one has to
        // begin at the end. The only match in the text, when already selected, is found again this
        // way and still counts as found.
        if (backwards)
            edge.movePosition(QTextCursor::End);
        match = m_editor->document()->find(needle, edge, flags);
    }
    // The editor's cursor has not been touched so far, so a failed search leaves the selection
    // where it was.
    if (match.isNull())
        return false;
    m_editor->setTextCursor(match);
    m_editor->ensureCursorVisible();
    return true;
}

bool FindBar::selectionIsMatch() const
{
    const QString selected = m_editor->textCursor().selectedText();
    // Only the text is compared, so a selection made by hand counts as a match as well, with case
    // treated as the box says.
    return !selected.isEmpty() && selected.compare(m_search->text(), caseSensitivity()) == 0;
}

void FindBar::replaceCurrent()
{
    m_editor->finishLoading();
    // If no match is selected nothing is replaced and the call only moves to the next one, so a
    // first press can find and a second replace. After an insertion the cursor stands behind the
    // new text, and the search goes on from there.
    if (selectionIsMatch())
        m_editor->textCursor().insertText(m_replace->text());
    findNext(false);
}

int FindBar::replaceAll()
{
    const QString needle = m_search->text();
    if (needle.isEmpty())
        return 0;
    m_editor->finishLoading();
    QTextDocument::FindFlags flags;
    if (m_matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    // An edit block belongs to the document and not to one cursor, so the changes made through
    // `match` fall into it too.
    QTextCursor edit(m_editor->document());
    edit.beginEditBlock(); // one undo step for all of them
    int count = 0;
    QTextCursor match = m_editor->document()->find(needle, 0, flags);
    while (!match.isNull()) {
        // Inserting replaces the selected match and leaves the cursor behind the new text, which
        // is not searched again. Replacing "a" by "aa" in "aba" gives "aabaa" with a count of 2,
        // and the loop ends.
        match.insertText(m_replace->text());
        ++count;
        match = m_editor->document()->find(needle, match, flags);
    }
    edit.endEditBlock();
    m_status->setText(count == 1 ? tr("1 replaced") : tr("%1 replaced").arg(count));
    return count;
}

void FindBar::updateStatus(bool found)
{
    // find() also returns false for an empty box; nothing was looked for then, so no message
    // appears.
    m_status->setText(found || m_search->text().isEmpty() ? QString() : tr("Not found"));
}

void FindBar::close()
{
    hide();
    m_editor->markMatches(QString(), caseSensitivity());
    m_editor->setFocus();
    // Sent last, when the bar is already hidden and the editor has been given the focus.
    Q_EMIT closed();
}

} // namespace marlox
