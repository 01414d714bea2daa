/*
 * Turns one conversation message into a column of widgets. A user's message becomes a single
 * tinted label; an answer is cut at its code fences by split(), and each piece becomes a Markdown
 * label or a code block with buttons. Both the constructor and setMessage() end in rebuild(),
 * which empties the column and fills it again from m_message. The buttons hand their block's code
 * to the two callbacks taken at construction, or to the clipboard.
 */
#include "views/assistant/MessageBubble.h"

#include "views/shared/FittedLabel.h"
#include "views/shared/FittedScroll.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

const QString kFence = QStringLiteral("```");

// Empty text counts as letters only, so a bare fence followed by a line break loses that break
// too. A tag such as "c++" fails the test and stays in the code.
bool onlyLetters(QStringView text)
{
    for (QChar c : text) {
        if (!c.isLetter())
            return false;
    }
    return true;
}

// Plain text is the starting point because QLabel would otherwise guess the format and could
// render markup found in the text. Callers that need Markdown or unwrapped lines change that
// afterwards.
QLabel *madeSelectable(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(Fonts::callout());
    return label;
}

QLabel *selectableLabel(const QString &text, QWidget *parent)
{
    return madeSelectable(new QLabel(text, parent));
}

} // namespace

// Prose and code alternate, and the list starts and ends with prose, which may be empty.
// "Use:\n```sql\nSELECT 1;\n```\nDone" gives "Use:\n", then "SELECT 1;" as code, then "\nDone".
QList<MessageBubble::Part> MessageBubble::split(const QString &answer)
{
    QList<Part> parts;
    QString rest = answer;
    while (true) {
        const qsizetype open = rest.indexOf(kFence);
        if (open < 0) {
            parts.append({rest, false});
            return parts;
        }
        parts.append({rest.left(open), false});
        QString after = rest.mid(open + kFence.size());
        const qsizetype lineEnd = after.indexOf(u'\n');
        // The tag goes only once its line is complete: "```sq" without a line break yet yields the
        // code "sq".
        if (lineEnd >= 0 && onlyLetters(QStringView(after).left(lineEnd)))
            after = after.mid(lineEnd + 1);
        const qsizetype close = after.indexOf(kFence);
        if (close < 0) {
            parts.append({after.trimmed(), true});
            // With nothing left to read, the next pass finds no fence, appends an empty prose part
            // and returns.
            rest.clear();
            continue;
        }
        parts.append({after.left(close).trimmed(), true});
        rest = after.mid(close + kFence.size());
    }
}

// Both callbacks must be set, since the buttons call them without a test and an empty
// std::function throws.
MessageBubble::MessageBubble(AIMessage message, SQLAction onInsert, SQLAction onRun, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_onInsert(std::move(onInsert)), m_onRun(std::move(onRun)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(10, 0, 10, 0);
    m_column->setSpacing(6);
    rebuild();
}

void MessageBubble::setMessage(const AIMessage &message)
{
    // An equal message keeps its widgets, and with them any text the user has selected.
    if (message == m_message)
        return;
    m_message = message;
    rebuild();
}

void MessageBubble::rebuild()
{
    // takeAt() gives up the layout item but leaves its widget a child of the bubble, so both are
    // deleted here; otherwise old widgets would stay on screen.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_message.role == AIMessage::Role::user) {
        // A row with a leading stretch, not an aligned item: an aligned label gets its
        // preferred width but the height the text needs at the full width, which cuts off
        // the last lines of a long question.
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // Some room always stays free at the leading side: the question reads as the
        // user's, set off from the answers.
        rowLayout->addSpacing(40);
        rowLayout->addStretch(1);
        // A question asks for its text's width on one line, and the row gives it as much of
        // that as there is room for.
        QLabel *label = madeSelectable(new FittedLabel(m_message.text, row));
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("userBubble"));
        label->setMargin(8);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.15);
        // HexArgb keeps the 0.15 opacity, which the default colour name would drop.
        label->setStyleSheet(QStringLiteral("QLabel#userBubble { background: %1; border-radius: 10px; }").arg(fill.name(QColor::HexArgb)));
        rowLayout->addWidget(label);
        m_column->addWidget(row);
        return;
    }
    for (const Part &part : split(m_message.text)) {
        if (part.isCode) {
            m_column->addWidget(codeBlock(part.text));
        } else if (!part.text.trimmed().isEmpty()) {
            // Prose that is only white space, such as the line breaks between two blocks, adds no
            // label and so no extra gap.
            auto *label = selectableLabel(part.text, this);
            label->setTextFormat(Qt::MarkdownText);
            m_column->addWidget(label);
        }
    }
    // A statement held apart from the text gets its own block only if the text has no fence, so
    // code already shown there doesn't appear twice.
    if (m_message.sql && !m_message.text.contains(kFence))
        m_column->addWidget(codeBlock(*m_message.sql));
}

QWidget *MessageBubble::codeBlock(const QString &code)
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("codeBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *text = selectableLabel(code, block);
    // Undoes the wrapping that selectableLabel() turned on.
    text->setWordWrap(false);
    text->setTextFormat(Qt::PlainText);
    text->setFont(Fonts::fixed(12));
    text->setMargin(8);
    text->setObjectName(QStringLiteral("code"));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.2);
    text->setStyleSheet(QStringLiteral("QLabel#code { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(palette().color(QPalette::Base).name(), outline.name(QColor::HexArgb)));
    // Code keeps its lines as written: wrapped at spaces, a statement broke in the middle
    // of an expression. A line wider than the conversation scrolls sideways.
    auto *scroll = new FittedScroll(text, Qt::Horizontal, block);
    scroll->setObjectName(QStringLiteral("codeScroll"));
    column->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    auto *insert = new QPushButton(QStringLiteral("Insert into editor"), block);
    auto *run = new QPushButton(QStringLiteral("Run"), block);
    run->setDefault(true);
    auto *copy = new QToolButton(block);
    copy->setIcon(Icons::symbol(QStringLiteral("doc.on.doc")));
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setAccessibleName(QStringLiteral("Copy"));
    // The casts give the list one element type; the pointers differ otherwise and the loop
    // wouldn't compile.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(insert), static_cast<QAbstractButton *>(run),
                                    static_cast<QAbstractButton *>(copy)}) {
        // A click leaves the keyboard focus where it was, for instance in a text field.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);

    // The code is captured by value, because the reference points into a list that is gone once
    // rebuild() finishes.
    connect(insert, &QPushButton::clicked, this, [this, code] { m_onInsert(code); });
    connect(run, &QPushButton::clicked, this, [this, code] { m_onRun(code); });
    connect(copy, &QToolButton::clicked, this, [code] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(code);
    });
    return block;
}

} // namespace marlox
