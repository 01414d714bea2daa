#pragma once

#include <QString>

class QMessageBox;

namespace marlox {

// Texts that come from data, servers, files or the user (SQL, values, names, paths,
// messages) show as written, never as markup: "<b>hi</b>" stays six letters and two
// tags, "x &lt; y" keeps its entity.

// A tool tip that shows `text` as written. Qt reads a tool tip as markup whenever it
// might be some, and has no setting against it; such a text is escaped into markup that
// shows it literally, line breaks and runs of spaces included. Of a long text, only the
// start is shown (TextPreview).
QString plainToolTip(const QString &text);

// A server's message of several lines as a paragraph: each line without the indent it
// came with (libpq sets its advice off with a tab).
QString withoutLineIndents(const QString &message);

// Sets a message box's text and informative text, both shown as written:
// QMessageBox::setTextFormat reaches only the main text.
void setPlainTexts(QMessageBox &box, const QString &text, const QString &informativeText = {});

} // namespace marlox
