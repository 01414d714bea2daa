#pragma once

#include "model/SQLText.h"
#include "model/ScriptAliases.h"
#include "model/TextRange.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <memory>
#include <optional>

class QCompleter;
class QTimer;
class QStringListModel;

namespace marlox {

class CompletionLists;
class LineNumberRuler;
class SQLHighlighter;

// The SQL editor of query tabs and the pad. It keeps the user's exact text (no-break
// spaces and U+2028 stay; a carriage return cannot live in the document, so CRLF and CR
// become line feeds), colours it by token kind, marks the token where a statement failed
// and, while the find bar is open, the matches on screen, numbers its lines, completes
// names and keywords, applies selection requests once per token, inserts four spaces for
// Tab and leaves Ctrl+Return and Ctrl+K to the window.
// A long text from the model goes into the document in timed parts between events, the
// top first, so the window stays free; the whole text is the editor's from the start,
// the load is one undo step, and the user's first key or click finishes it.
class SQLEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit SQLEditor(QWidget *parent = nullptr);
    ~SQLEditor() override;

    // The text exactly as the user sees it, line breaks as line feeds.
    const QString &sql() const { return m_text; }
    // The model's text. Loaded as one undoable edit when it differs from the editor's;
    // line endings the document cannot hold are made line feeds and written back once
    // through sqlEdited.
    void setSQL(const QString &text);
    // Whether the document still receives the parts of a pushed text.
    bool isLoading() const { return m_loadedUpTo >= 0; }
    // Puts the rest of a pushed text into the document now.
    void finishLoading();

    void setFlavour(SQLText::Flavour flavour);
    SQLText::Flavour flavour() const { return m_flavour; }
    void setFontSize(qreal designPoints);
    qreal fontSize() const { return m_fontSize; }
    void setAutocomplete(bool on) { m_autocomplete = on; }
    void setCompletionLists(std::shared_ptr<const CompletionLists> lists);
    // A few lines of text: in a low window the results below take the rest.
    QSize minimumSizeHint() const override;
    // The height that shows every line of the text.
    int linesHeight() const;

    // Marks the token at the 1-based position, or clears the mark. The same position
    // is marked once; an edit clears the mark, so the next call marks it again. Only a
    // new position scrolls into view.
    void setErrorPosition(std::optional<qint64> position);
    const std::optional<TextRange> &errorRange() const { return m_errorRange; }

    // While the find bar is open: marks the matches of `term` on screen (by the bar's
    // rules, see findMatches), the selection stronger when it is one of them, and keeps
    // them in step with scrolling and edits. An empty term takes the marks away.
    void markMatches(const QString &term, Qt::CaseSensitivity cs);

    // Selects the range (clamped to the text), scrolls to it and takes the focus, once
    // per token value; without a range the token is not used up.
    void applySelectionRequest(const std::optional<TextRange> &range, qint64 token);

    // Puts the caret (or the selection) and the scroll position back where a tab left
    // them, once the text has loaded.
    void restorePlace(qint64 caret, const std::optional<TextRange> &selection, int scroll);

    // Opens the completion list for the word at the caret.
    void complete();
    void closeCompletion();
    // Asks for the find bar, as Ctrl+F does.
    void requestFind() { Q_EMIT findRequested(); }
    QCompleter *completer() const { return m_completer; }
    // Whether the aliases of the text are still being read in slices.
    bool aliasesPending() const { return !m_aliases.isUpToDate(); }
    SQLHighlighter *highlighter() const { return m_highlighter; }
    LineNumberRuler *ruler() const { return m_ruler; }

    // Geometry for the ruler.
    QTextBlock firstVisibleBlock() const { return QPlainTextEdit::firstVisibleBlock(); }
    qreal blockTop(const QTextBlock &block) const;
    qreal blockHeight(const QTextBlock &block) const;
    QRectF firstLineRect(const QTextBlock &block) const;

Q_SIGNALS:
    // A user edit (or the write-back of normalised line endings) with the new text.
    void sqlEdited(const QString &text);
    // Every caret or selection move: the selection start, and the selection when it is
    // not empty.
    void caretMoved(qint64 cursor, const std::optional<TextRange> &selection);
    void findRequested();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Moves whole lines of the text into the document for about `budgetMs`.
    void loadPart(int budgetMs);
    void onTextChanged();
    void onContentsChange(int position, int removed, int added);
    QString documentText(int position, int length) const;
    void onSelectionChanged();
    void insertCompletion(const QString &entry);
    // Reads, in slices between events, what the edits left unread of the aliases.
    void scheduleAliases();
    void scheduleFindMarks();
    void updateFindMarks();
    // The text the viewport shows, from the start of its top line to the end of its bottom one.
    TextRange visibleRange() const;
    // The error mark and the find marks, as the editor's extra selections.
    void paintMarks();
    void scrollToPosition(qsizetype position);
    void applyPlace();
    bool composing() const;
    static bool isWindowCommand(const QKeyEvent &key);

    // The document's text kept in step edit by edit: reading the whole document back on
    // every key would cost a copy of the script each time.
    QString m_text;
    SQLText::Flavour m_flavour = SQLText::Flavour::standard;
    qreal m_fontSize = 13;
    bool m_autocomplete = true;
    bool m_pushing = false;
    bool m_textChanged = false; // a format change reports itself as an edit too
    qsizetype m_lastLength = 0;
    qint64 m_appliedSelectionToken = 0;
    std::optional<qint64> m_markedError;
    std::optional<qint64> m_scrolledToError;
    std::optional<TextRange> m_errorRange;
    std::optional<TextRange> m_completionRange;
    QString m_findTerm;
    Qt::CaseSensitivity m_findCase = Qt::CaseInsensitive;
    QList<TextRange> m_findMarks;
    std::optional<TextRange> m_currentMatch;
    // Scrolls, resizes, edits and caret moves come in bursts: the marks follow once after them.
    QTimer *m_findMarkTimer;
    struct Place {
        qint64 caret;
        std::optional<TextRange> selection;
        int scroll;
    };
    std::optional<Place> m_pendingPlace;
    // A restored scroll position waits for the first layout, before which there is no range.
    std::optional<int> m_pendingScroll;
    std::shared_ptr<const CompletionLists> m_lists;
    // The whole text's table aliases for completion, kept up to date edit by edit.
    ScriptAliases m_aliases;
    QTimer *m_aliasTimer = nullptr;
    // While a pushed text loads: how much of m_text the document holds, and the caret
    // the text gets; -1 when no load runs.
    qsizetype m_loadedUpTo = -1;
    int m_loadCaret = 0;
    // Whether the load is a step the user can undo: a text pushed over what the editor
    // held is (a format, an inserted suggestion); the first text of an editor nobody has
    // typed in (a tab shown, a saved query opened) is not.
    bool m_loadIsUndoable = true;
    QTimer *m_loadTimer;

    SQLHighlighter *m_highlighter;
    LineNumberRuler *m_ruler;
    QCompleter *m_completer;
    QStringListModel *m_completionModel;
};

} // namespace marlox
