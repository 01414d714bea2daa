#include "views/inspector/CellEditor.h"

#include "model/PrettyJSON.h"
#include "model/TextAreaEdit.h"
#include "session/TabModel.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/LongValue.h"
#include "views/shared/SystemColors.h"
#include "views/shared/TableEditCommit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QVBoxLayout>

namespace marlox {

namespace {

// User-perceived characters: an emoji of several code points counts once.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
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
    auto *frame = new FieldFrame(parent, 6, 0.55, false);
    frame->setContent(content, 8, 8);
    return frame;
}

} // namespace

// The text area publishes the commit action, and only while it has the focus: with the
// NULL or pretty view shown there is nothing being typed to commit.
class CellEditor::TextArea : public QPlainTextEdit, public TableEditCommitter {
public:
    TextArea(CellEditor *editor, QWidget *parent) : QPlainTextEdit(parent), m_editor(editor) {}
    void commitTableEdit() override
    {
        if (m_editor->m_editable)
            m_editor->commitIfChanged();
    }

private:
    CellEditor *m_editor;
};

CellEditor::CellEditor(TabModel *tab, ResultRow row, ColumnMeta column, bool editable, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_row(std::move(row)), m_column(std::move(column)), m_editable(editable)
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
    m_null->setVisible(m_editable);
    m_pretty = new QCheckBox(QStringLiteral("Pretty JSON"), this);
    switches->addWidget(m_null);
    switches->addWidget(m_pretty);
    switches->addStretch(1);
    stack->addLayout(switches);

    m_valueArea = new QStackedWidget(this);
    m_nullText = secondaryLabel(QStringLiteral("NULL"), 13, this);
    m_nullText->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_valueArea->addWidget(inFrame(m_nullText, m_valueArea));
    m_prettyView = new QPlainTextEdit(this);
    m_prettyView->setReadOnly(true);
    m_prettyView->setFont(Fonts::fixed(13));
    m_prettyView->setFrameShape(QFrame::NoFrame);
    m_prettyView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_valueArea->addWidget(inFrame(m_prettyView, m_valueArea));
    m_text = new TextArea(this, this);
    m_text->setFont(Fonts::ui(13));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setEnabled(m_editable);
    m_text->setAccessibleName(m_column.name + QStringLiteral(" value"));
    m_text->setMinimumHeight(120);
    auto *textFrame = new FieldFrame(m_valueArea, 6, 0.55, true);
    textFrame->setContent(m_text, 8, 8);
    m_valueArea->addWidget(textFrame);
    stack->addWidget(m_valueArea, 1);

    m_startNote = new QWidget(this);
    auto *startRow = new QHBoxLayout(m_startNote);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->setSpacing(8);
    m_startNoteText = secondaryLabel(QStringLiteral("Only the start is shown: the whole value takes long to lay out."),
                                     11, m_startNote);
    m_startNoteText->setWordWrap(true);
    startRow->addWidget(m_startNoteText, 1);
    m_loadWhole = new QPushButton(QStringLiteral("Load Whole Value"), m_startNote);
    m_loadWhole->setObjectName(QStringLiteral("loadWhole"));
    m_loadWhole->setFocusPolicy(Qt::NoFocus);
    startRow->addWidget(m_loadWhole, 0, Qt::AlignVCenter);
    stack->addWidget(m_startNote);

    m_count = secondaryLabel(QString(), 11, this);
    stack->addWidget(m_count);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    if (m_editable) {
        m_revert = new QPushButton(QStringLiteral("Revert"), this);
        m_save = new QPushButton(QStringLiteral("Save"), this);
        m_save->setDefault(true);
        for (QPushButton *button : {m_revert, m_save}) {
            // Applying buttons leave the focus where the typing is.
            button->setFocusPolicy(Qt::NoFocus);
            buttons->addWidget(button);
        }
        connect(m_revert, &QPushButton::clicked, this, &CellEditor::revert);
        connect(m_save, &QPushButton::clicked, this, &CellEditor::save);
    }
    stack->addLayout(buttons);

    connect(m_copy, &QPushButton::clicked, this, &CellEditor::copy);
    connect(m_loadWhole, &QPushButton::clicked, this, &CellEditor::loadWhole);
    connect(m_null, &QCheckBox::toggled, this, &CellEditor::showState);
    connect(m_pretty, &QCheckBox::toggled, this, &CellEditor::showState);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CellEditor::showState);
    if (m_tab) {
        connect(m_tab, &TabModel::pendingChanged, this, &CellEditor::cellMayHaveChanged);
        connect(m_tab, &TabModel::resultChanged, this, &CellEditor::cellMayHaveChanged);
    }
    m_loaded = original();
    load();
}

QPlainTextEdit *CellEditor::textArea() const
{
    return m_text;
}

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
    const QString value = m_loaded.value_or(QString());
    if (m_showsStart)
        return value;
    return editedValue(value, m_shownAtLoad, m_text->document()->toRawText());
}

void CellEditor::load()
{
    const QSignalBlocker blockNull(m_null);
    const QSignalBlocker blockPretty(m_pretty);
    const QString value = m_loaded.value_or(QString());
    m_showsStart = !m_wholeAsked && LongValue::isTooLongToShowWhole(value);
    {
        const QSignalBlocker blockText(m_text);
        m_text->setPlainText(m_showsStart ? LongValue::start(value) : value);
    }
    m_shownAtLoad = m_text->document()->toRawText();
    m_text->setReadOnly(m_showsStart);
    m_startNote->setVisible(m_showsStart);
    if (m_showsStart)
        m_startCharacters = graphemeCount(value);
    m_null->setChecked(!m_loaded.has_value());
    m_pretty->setChecked(false);
    showState();
}

void CellEditor::loadWhole()
{
    m_wholeAsked = true;
    load();
}

void CellEditor::setRow(const ResultRow &row)
{
    m_row = row;
    cellMayHaveChanged();
}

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

bool CellEditor::changed() const
{
    if (m_null->isChecked())
        return m_loaded.has_value();
    if (!m_loaded)
        return true;
    // The area's own rendering of the value is no change; only the user's edits are.
    return !m_showsStart && m_text->document()->toRawText() != m_shownAtLoad;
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
    m_loaded = original();
    load();
}

void CellEditor::copy()
{
    QApplication::clipboard()->setText(m_null->isChecked() ? QStringLiteral("NULL") : draft());
}

void CellEditor::showState()
{
    const QString draft = this->draft();
    // A value shown by its start offers no pretty view: that would lay it all out.
    const std::optional<QString> pretty = m_showsStart ? std::nullopt : prettyJSON(draft);
    m_pretty->setVisible(pretty.has_value());
    if (m_null->isChecked()) {
        m_valueArea->setCurrentIndex(0);
    } else if (m_pretty->isChecked() && pretty) {
        m_prettyView->setPlainText(*pretty);
        m_valueArea->setCurrentIndex(1);
    } else {
        m_valueArea->setCurrentIndex(2);
    }
    // Counted once for a value shown by its start: it does not change while it shows.
    const qsizetype characters = m_showsStart ? m_startCharacters : graphemeCount(draft);
    m_count->setText(QString::number(characters) + QStringLiteral(" characters"));
    if (m_editable && m_tab) {
        m_revert->setEnabled(m_tab->displayValue(m_row, m_column).edited);
        m_save->setEnabled(changed());
    }
}

} // namespace marlox
