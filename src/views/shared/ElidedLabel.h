#pragma once

#include <QFontMetrics>
#include <QLabel>

namespace marlox {

// A plain text on one line, shortened with "…" (at `mode`) to the width it gets, whole
// in its tool tip. It asks for the whole text's width and accepts any less, so a layout
// shortens it only when the room runs out, and states that it is shortened on purpose
// (WidgetFacts). Allowed more lines, it wraps at word boundaries first, and only a text
// longer than all of them is shortened, in the middle of its last line. Of a text of any
// length only its start, on one line, is measured and laid out (TextPreview).
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // Shorter forms of the text, longest first: the first that fits whole is shown in place
    // of the full text, else the last, shortened in its turn. A note gives up its detail
    // before it is cut mid-word.
    void setShorterTexts(const QStringList &texts);
    // At most this many lines (1 unless set); more than one wraps the text.
    void setMaximumLines(int lines);
    // The text is a file's path: shortened on its one line, it gives up the middle of its
    // folders first and keeps the file's name whole, as a path field does.
    void setShowsPath(bool showsPath);
    // A copy (the Copy key once clicked, or the context menu) gives the whole text, never
    // the shortened one shown.
    void setCopiesWholeText();

    QSize sizeHint() const override;

    // `text` shortened in its middle to `width`, keeping as many letters of either end as
    // fit.
    static QString elidedInTheMiddle(const QFontMetrics &metrics, const QString &text, int width);
    // `text` wrapped at `width` into at most `lines` lines, joined by line breaks: whole
    // when it fits, else its last line shortened in its middle.
    static QString fittedInLines(const QFont &font, const QString &text, int width, int lines);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void elide();
    void copyWholeText() const;
    // The longest of the full text and its shorter forms that fits whole in `width`.
    QString textFor(int width) const;
    bool fitsWhole(const QString &text, int width) const;
    // The height of text set on lines of its own.
    int linesHeight(const QString &lines) const;

    Qt::TextElideMode m_mode;
    QString m_full;
    // What is measured and laid out of it.
    QString m_laidOut;
    QStringList m_shorter;
    int m_lines = 1;
    bool m_showsPath = false;
    bool m_copiesWhole = false;
};

} // namespace marlox
