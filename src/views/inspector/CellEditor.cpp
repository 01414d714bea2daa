/*
 * Shows one cell of a result row and lets the user edit it as text, set it to NULL or read it as
 * formatted JSON. The cell's value, with a staged edit taking precedence, becomes m_loaded and
 * fills the text area; typing changes only the draft until save() hands it to the tab. Counting,
 * comparing and JSON parsing yield m_facts, worked out at once for a short draft and on a pool
 * thread for a long one. m_factsGeneration rises with each edit, so that late results are dropped.
 * Nearly every path ends in showState(), which sets the view from these.
 */
#include "views/inspector/CellEditor.h"

#include "model/PrettyJSON.h"
#include "session/TabModel.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/TableEditCommit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>

namespace marlox {

namespace {

// A draft up to this long is counted, compared and parsed at every key, within a few
// milliseconds; a longer one beside the window once typing pauses.
constexpr int kFactsInPlace = 65'536;
// Each key starts the wait afresh: with keys 150 ms apart nothing is worked out until 200 ms after
// the last one.
constexpr int kTypingPauseMs = 200;

// User-perceived characters: an emoji of several code points counts once.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary gives -1 past the end, which stops the loop. "ab" has boundaries at 1 and 2
    // and counts 2; an empty text has none ahead and counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QLabel *secondaryLabel(const QString &text, qreal points, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::ui(points));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryText(parent));
    label->setPalette(palette);
    return label;
}

QWidget *inFrame(QWidget *content, QWidget *parent)
{
    auto *frame = new FieldFrame(parent, 6, false);
    frame->setContent(content, 8, 8);
    return frame;
}

} // namespace

// The text area publishes the commit action, and only while it has the focus: with the
// NULL or pretty view shown there is nothing being typed to commit.
class CellEditor::TextArea : public ExactTextArea, public TableEditCommitter {
public:
    TextArea(CellEditor *editor, QWidget *parent) : ExactTextArea(parent), m_editor(editor) {}
    void commitTableEdit() override
    {
        if (m_editor->m_editable)
            m_editor->commitIfChanged();
    }

private:
    CellEditor *m_editor;
};

CellEditor::CellEditor(TabModel *tab, ResultRow row, ColumnMeta column, bool editable, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_row(std::move(row)), m_column(std::move(column))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *name = new QLabel(m_column.name, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(Fonts::ui(13, QFont::DemiBold));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(name);
    header->addWidget(secondaryLabel(m_column.typeName, 11, this));
    stack->addLayout(header);

    auto *switches = new QHBoxLayout;
    switches->setSpacing(12);
    m_null = new QCheckBox(QStringLiteral("NULL"), this);
    m_pretty = new QCheckBox(QStringLiteral("Pretty JSON"), this);
    switches->addWidget(m_null);
    switches->addWidget(m_pretty);
    switches->addStretch(1);
    stack->addLayout(switches);

    // showState() picks the pages by number, in the order they are added here: 0 for NULL, 1 for
    // the pretty JSON, 2 for the text area.
    m_valueArea = new QStackedWidget(this);
    m_nullText = secondaryLabel(QStringLiteral("NULL"), 13, this);
    m_nullText->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_valueArea->addWidget(inFrame(m_nullText, m_valueArea));
    m_prettyView = new ExactTextArea(this);
    m_prettyView->setReadOnly(true);
    m_prettyView->setFont(Fonts::fixed(13));
    m_prettyView->setFrameShape(QFrame::NoFrame);
    m_prettyView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_valueArea->addWidget(inFrame(m_prettyView, m_valueArea));
    m_text = new TextArea(this, this);
    m_text->setFont(Fonts::ui(13));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setAccessibleName(m_column.name + QStringLiteral(" value"));
    m_text->setMinimumHeight(120);
    auto *textFrame = new FieldFrame(m_valueArea, 6, true);
    textFrame->setContent(m_text, 8, 8);
    m_valueArea->addWidget(textFrame);
    stack->addWidget(m_valueArea, 1);

    m_count = secondaryLabel(QString(), 11, this);
    stack->addWidget(m_count);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setFocusPolicy(Qt::NoFocus);
    m_buttons->addWidget(m_copy);
    m_buttons->addStretch(1);
    stack->addLayout(m_buttons);

    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &CellEditor::workOutFacts);
    connect(m_copy, &QPushButton::clicked, this, &CellEditor::copy);
    connect(m_null, &QCheckBox::toggled, this, &CellEditor::showState);
    connect(m_pretty, &QCheckBox::toggled, this, &CellEditor::showState);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CellEditor::draftEdited);
    connect(m_text, &ExactTextArea::loadProgressed, this, &CellEditor::showState);
    connect(m_text, &ExactTextArea::loaded, this, &CellEditor::workOutFacts);
    if (m_tab) {
        connect(m_tab, &TabModel::pendingChanged, this, &CellEditor::cellMayHaveChanged);
        connect(m_tab, &TabModel::resultChanged, this, &CellEditor::cellMayHaveChanged);
    }
    setEditable(editable);
    // setEditable() comes first, since it makes the buttons that load() then sets through
    // showState(). m_loaded must hold the cell before load() copies it into the widgets.
    m_loaded = original();
    load();
}

// Revert and Save exist exactly while the editor is editable, and showState() uses them on that
// condition without a null check. The pointers are therefore set or cleared before it is called.
// Calling this again with the same value makes no second pair.
void CellEditor::setEditable(bool editable)
{
    m_editable = editable;
    m_null->setVisible(editable);
    m_text->setEnabled(editable);
    if (editable && !m_save) {
        m_revert = new QPushButton(QStringLiteral("Revert"), this);
        m_save = new QPushButton(QStringLiteral("Save"), this);
        m_save->setDefault(true);
        for (QPushButton *button : {m_revert, m_save}) {
            // Applying buttons leave the focus where the typing is.
            button->setFocusPolicy(Qt::NoFocus);
            m_buttons->addWidget(button);
        }
        connect(m_revert, &QPushButton::clicked, this, &CellEditor::revert);
        connect(m_save, &QPushButton::clicked, this, &CellEditor::save);
    } else if (!editable && m_save) {
        for (QPushButton *button : {m_revert, m_save}) {
            button->hide();
            button->deleteLater(); // it may be handling the event that led here
        }
        m_revert = nullptr;
        m_save = nullptr;
    }
    showState();
}

ExactTextArea *CellEditor::textArea() const
{
    return m_text;
}

// A staged edit wins over the row's own value. The outer optional tells whether an edit is staged
// and the inner one whether it is NULL, so a staged NULL is returned as such and does not fall
// through to the old value. A row with a negative id or without a key has no staged edits to look
// up.
Cell CellEditor::original() const
{
    if (m_tab && m_row.id >= 0) {
        if (const std::optional<RowKey> key = m_tab->rowKey(m_row)) {
            if (const std::optional<Cell> staged = m_tab->pending().value(*key, m_column.name))
                return *staged;
        }
    }
    return m_row.values.value(m_column.index);
}

QString CellEditor::draft() const
{
    return m_text->value();
}

void CellEditor::load()
{
    // With the boxes' signals blocked, showState() does not run halfway, while the boxes describe
    // the new cell and the text still the old one.
    const QSignalBlocker blockNull(m_null);
    const QSignalBlocker blockPretty(m_pretty);
    m_null->setChecked(!m_loaded.has_value());
    m_pretty->setChecked(false);
    m_typingPause.stop();
    m_facts.reset();
    ++m_factsGeneration;
    m_text->setValue(m_loaded.value_or(QString()));
    // A long value is still being filled in at this point; the loaded signal calls workOutFacts()
    // once all of it is there.
    if (!m_text->isLoading())
        workOutFacts();
    else
        showState();
}

void CellEditor::draftEdited()
{
    m_facts.reset();
    ++m_factsGeneration;
    // The document's count includes its closing paragraph separator: a draft of 65,535 characters
    // gives 65,536 and is worked out here, while one more character sends it to the pause.
    if (m_text->document()->characterCount() <= kFactsInPlace)
        workOutFacts();
    else
        m_typingPause.start();
    showState();
}

// Works from its arguments alone and touches no widget, which is what allows the pool thread to
// call it.
CellEditor::DraftFacts CellEditor::factsOf(const QString &draft, const QString &loaded)
{
    return {graphemeCount(draft), draft != loaded, prettyJSON(draft)};
}

void CellEditor::workOutFacts()
{
    m_typingPause.stop();
    // Taking a new number makes any earlier work stale. Suppose job 7 is running when a key is
    // pressed: the counter moves to 8, and job 7 finds a different number on its return and drops
    // its result.
    const quint64 generation = ++m_factsGeneration;
    const QString loaded = m_loaded.value_or(QString());
    if (m_text->document()->characterCount() <= kFactsInPlace) {
        m_facts = factsOf(draft(), loaded);
        showState();
        return;
    }
    // Reading 10 MB out of the text area takes tens of milliseconds, counting it a quarter
    // of a second and parsing it as JSON longer: read between events, work out beside.
    m_text->readValueInSlices([this, generation, loaded](const QString &draft) {
        if (m_factsGeneration != generation)
            return;
        const QPointer<CellEditor> guard(this);
        QThreadPool::globalInstance()->start([guard, generation, draft, loaded] {
            DraftFacts facts = factsOf(draft, loaded);
            QMetaObject::invokeMethod(
                qApp,
                [guard, generation, facts = std::move(facts)] {
                    if (!guard || guard->m_factsGeneration != generation)
                        return;
                    guard->m_facts = facts;
                    guard->showState();
                },
                Qt::QueuedConnection);
        });
    });
    showState();
}

bool CellEditor::isSettled() const
{
    return !m_text->isLoading() && m_facts.has_value();
}

void CellEditor::setRow(const ResultRow &row)
{
    m_row = row;
    cellMayHaveChanged();
}

// An unchanged value leaves the draft alone, so edits to other cells do not disturb the typing. A
// value that did change replaces the draft, including text not yet saved.
void CellEditor::cellMayHaveChanged()
{
    const Cell now = original();
    if (now == m_loaded) {
        showState(); // Revert's enabled state follows the staged edits
        return;
    }
    m_loaded = now;
    load();
}

// Gives the answer as far as it is cheap to know. NULL ticked is a change only if the cell held a
// value; NULL unticked on a NULL cell is a change even with an empty draft, as NULL and empty text
// differ. An empty result means that a long draft has been edited and not yet compared.
std::optional<bool> CellEditor::changedIfKnown() const
{
    if (m_null->isChecked())
        return m_loaded.has_value();
    if (!m_loaded)
        return true;
    // Looking is no change, nor is an edit undone.
    if (m_text->isLoading() || !m_text->document()->isModified())
        return false;
    if (m_facts)
        return m_facts->differs;
    return std::nullopt;
}

bool CellEditor::changed() const
{
    if (const std::optional<bool> known = changedIfKnown())
        return *known;
    // Compares the whole draft when the facts are not in yet, so a commit made during the typing
    // pause still decides correctly.
    return draft() != m_loaded.value_or(QString());
}

void CellEditor::commitIfChanged()
{
    if (changed())
        save();
}

void CellEditor::save()
{
    if (!m_tab)
        return;
    const Cell value = m_null->isChecked() ? Cell() : Cell(draft());
    m_tab->edit(m_row, m_column, value);
}

void CellEditor::revert()
{
    if (!m_tab)
        return;
    m_tab->revert(m_row, m_column);
    // Loads without comparing, unlike cellMayHaveChanged(), so text typed since the last save goes
    // too.
    m_loaded = original();
    load();
}

void CellEditor::copy()
{
    // Copies the draft as typed, even while the pretty JSON is on view.
    QApplication::clipboard()->setText(m_null->isChecked() ? QStringLiteral("NULL") : draft());
}

void CellEditor::showState()
{
    const std::optional<QString> *pretty = m_facts ? &m_facts->pretty : nullptr;
    m_pretty->setVisible(pretty && pretty->has_value());
    if (m_null->isChecked()) {
        m_valueArea->setCurrentIndex(0);
    } else if (m_pretty->isChecked() && pretty && pretty->has_value()) {
        m_prettyView->setValue(**pretty);
        m_valueArea->setCurrentIndex(1);
    } else {
        m_valueArea->setCurrentIndex(2);
    }
    // While a long draft is counted, the count before stays.
    if (m_text->isLoading())
        m_count->setText(QStringLiteral("Loading… %1%").arg(int(std::floor(m_text->loadedShare() * 100))));
    else if (m_facts)
        m_count->setText(QString::number(m_facts->characters) + QStringLiteral(" characters"));
    else if (!m_count->text().endsWith(QStringLiteral(" characters")))
        m_count->setText(QStringLiteral("Counting…"));
    if (m_editable && m_tab) {
        m_revert->setEnabled(m_tab->displayValue(m_row, m_column).edited);
        // While it is unknown whether a long draft differs, Save stays enabled, so the user need
        // not wait for the comparison.
        m_save->setEnabled(changedIfKnown().value_or(true));
    }
}

} // namespace marlox
