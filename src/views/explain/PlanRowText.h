#pragma once

#include <QColor>
#include <QTextEdit>

class QTextDocument;

namespace marlox {

// The left column of a plan row: the node's title and every detail line, whole, wrapped
// at the column's width (a long Filter or Index Cond line breaks wherever it must). One
// document serves the painted rows, their heights and the selectable text of the
// current row, so all three lay the lines out alike.
struct PlanRowText {
    QString title;
    QString detail; // one fact per line; empty for none
    QColor primary;
    QColor secondary;
    // Semibold over the detail lines of a plan that has them; a plan of titles alone
    // (SQLite's) reads in the regular weight, every line alike.
    bool titleStandsOut = true;

    // Fills `document` with the row's lines, without margins.
    void fill(QTextDocument &document) const;
    // The height of the lines wrapped at `width` pixels.
    int height(int width) const;
};

// The current row's text as something to select and copy: read-only, transparent, laid
// out as the painted rows are.
class PlanRowTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit PlanRowTextEdit(QWidget *parent = nullptr);

    // Shows the row's lines over a row painted in `ground`.
    void showRow(const PlanRowText &text, const QColor &ground);
};

} // namespace marlox
