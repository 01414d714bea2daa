#include "layoutcheck/LayoutCheck.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/shared/ElidedLabel.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/FlipRow.h"
#include "views/shared/PathField.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/shared/WidgetFacts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>

using namespace marlox;

namespace {

QIcon squareIcon(QColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(3, 3, 10, 10), colour);
    return QIcon(pixmap);
}

QWidget *filled(QWidget *widget, QColor colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    return widget;
}

QLabel *colouredLabel(const QString &text, QColor colour)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("status"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *labelOfPixels(int pixels)
{
    auto *label = new QLabel(QStringLiteral("Finished in 12 ms"));
    label->setObjectName(QStringLiteral("caption"));
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

// A table of three rows whose row numbers are drawn in `colour`.
QTableView *tableWithRowNumbers(QColor colour)
{
    auto *model = new QStandardItemModel(3, 2);
    for (int row = 0; row < 3; ++row) {
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Dune")));
        model->setHeaderData(row, Qt::Vertical, QString::number(row + 1));
        model->setHeaderData(row, Qt::Vertical, QBrush(colour), Qt::ForegroundRole);
    }
    auto *view = new QTableView;
    view->setObjectName(QStringLiteral("grid"));
    model->setParent(view);
    view->setModel(model);
    return view;
}

// A pane showing an error, with or without a busy indicator still turning beside it.
QWidget *errorPane(bool busy)
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("picker"));
    auto *column = new QVBoxLayout(pane);
    auto *error = new QLabel(QStringLiteral("relation \"customers\" does not exist"));
    WidgetFacts::setShowsError(*error);
    column->addWidget(error);
    if (busy)
        column->addWidget(new Spinner(Spinner::Size::small));
    return pane;
}

// A picture of axis labels as a chart lays them out, each `name` at its own place.
QGraphicsView *labelledPicture(const QStringList &names)
{
    auto *view = new QGraphicsView;
    view->setObjectName(QStringLiteral("chart"));
    auto *scene = new QGraphicsScene(view);
    qreal x = 0;
    for (const QString &name : names) {
        QGraphicsTextItem *label = scene->addText(name);
        label->setPos(x, 0);
        x += 90;
    }
    view->setScene(scene);
    view->setMinimumSize(380, 80);
    return view;
}

QToolButton *toolButton(QWidget *parent, const QIcon &icon, Qt::ToolButtonStyle style)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("Run"));
    button->setIcon(icon);
    button->setToolButtonStyle(style);
    button->setAutoRaise(true);
    return button;
}

// A pane in the base colour of a dark palette with a check box on it, its box drawn by
// `boxStyle` (a style sheet) or, when that is empty, by the program's style.
QWidget *darkPaneWithCheckBox(const QString &boxStyle)
{
    auto *pane = new QWidget;
    pane->setAutoFillBackground(true);
    pane->setBackgroundRole(QPalette::Base);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, QColor(42, 46, 50));
    palette.setColor(QPalette::Base, QColor(27, 30, 32));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(239, 240, 241));
    palette.setColor(QPalette::Button, QColor(49, 54, 59));
    pane->setPalette(palette);
    auto *row = new QHBoxLayout(pane);
    auto *box = new QCheckBox(QStringLiteral("Auto-refresh"), pane);
    box->setObjectName(QStringLiteral("autoRefresh"));
    if (!boxStyle.isEmpty())
        box->setStyleSheet(boxStyle);
    row->addWidget(box);
    return pane;
}

// A pane in the base colour of a dark palette with a search field on it, its edge drawn
// by `fieldStyle` (a style sheet) or, when that is empty, by the program's style.
QWidget *darkPaneWithField(const QString &fieldStyle)
{
    QWidget *pane = darkPaneWithCheckBox({});
    auto *field = new QLineEdit(pane);
    field->setObjectName(QStringLiteral("searchHistory"));
    field->setPlaceholderText(QStringLiteral("Search history"));
    if (!fieldStyle.isEmpty())
        field->setStyleSheet(fieldStyle);
    pane->layout()->addWidget(field);
    return pane;
}

// The same search field inside the rounded frame the program draws around a frameless one.
QWidget *darkPaneWithFramedField()
{
    QWidget *pane = darkPaneWithCheckBox({});
    auto *frame = new FieldFrame(pane);
    auto *field = new QLineEdit;
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("Search tables"));
    frame->setContent(field, 6, 4);
    pane->layout()->addWidget(frame);
    return pane;
}

// A table of two rows of fields on the dark pane, the first row just under the header,
// their edges drawn by `fieldStyle` or, when that is empty, by the program's style.
QWidget *darkPaneWithFieldRows(const QString &fieldStyle)
{
    QWidget *pane = darkPaneWithCheckBox({});
    auto *rows = new QTableWidget(2, 2, pane);
    rows->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Default")});
    rows->verticalHeader()->hide();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto *field = new QLineEdit;
            field->setObjectName(QStringLiteral("columnField"));
            field->setPlaceholderText(QStringLiteral("expression"));
            if (!fieldStyle.isEmpty())
                field->setStyleSheet(fieldStyle);
            rows->setCellWidget(row, column, field);
        }
    }
    pane->layout()->addWidget(rows);
    return pane;
}

// A framed push button `room` px wider than its label.
QPushButton *buttonWithRoom(const QString &text, int room)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("openButton"));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(text) + room);
    return button;
}

// Two framed buttons side by side, `gap` px apart.
QWidget *buttonPair(int gap)
{
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setSpacing(gap);
    row->addWidget(new QPushButton(QStringLiteral("New…")));
    row->addWidget(new QPushButton(QStringLiteral("Open")));
    row->addStretch(1);
    return pair;
}

// A form that scrolls, with its last button out of view just above a button under the
// form: laid out, the two lie a pixel apart, yet the user sees only the one under it.
QWidget *buttonScrolledOutAboveAnother()
{
    constexpr int buttonHeight = 24;
    constexpr int viewHeight = 60;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addSpacing(viewHeight + 30);
    auto *hidden = new QPushButton(QStringLiteral("Test SSH"));
    hidden->setFixedHeight(buttonHeight);
    rows->addWidget(hidden);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    scroll->setFixedHeight(viewHeight);
    column->addWidget(scroll);
    column->addSpacing(30 + buttonHeight + 1);
    auto *under = new QPushButton(QStringLiteral("Test Connection"));
    under->setFixedHeight(buttonHeight);
    column->addWidget(under);
    return box;
}

// A grey symbol on a white pane, shown on a tool button or by a label.
QWidget *greySymbolOnWhite(QColor grey, bool onLabel)
{
    auto *pane = filled(new QWidget, Qt::white);
    auto *row = new QHBoxLayout(pane);
    if (onLabel) {
        auto *mark = new QLabel(pane);
        mark->setToolTip(QStringLiteral("Information"));
        mark->setPixmap(squareIcon(grey).pixmap(16, 16));
        row->addWidget(mark);
    } else {
        row->addWidget(toolButton(pane, squareIcon(grey), Qt::ToolButtonIconOnly));
    }
    row->addStretch(1);
    return pane;
}

// A chosen (checked) segment filled with a deep accent, whose icon shows `chosen` while
// checked and a dark square otherwise.
QWidget *chosenSegmentOnAccent(QColor chosen)
{
    auto *pane = filled(new QWidget, Qt::white);
    auto *row = new QHBoxLayout(pane);
    QIcon icon;
    icon.addPixmap(squareIcon(Qt::black).pixmap(16, 16), QIcon::Normal, QIcon::Off);
    icon.addPixmap(squareIcon(chosen).pixmap(16, 16), QIcon::Normal, QIcon::On);
    auto *segment = toolButton(pane, icon, Qt::ToolButtonIconOnly);
    segment->setText(QStringLiteral("Grid"));
    segment->setCheckable(true);
    segment->setChecked(true);
    segment->setAutoRaise(false);
    segment->setMinimumSize(48, 28);
    segment->setStyleSheet(QStringLiteral("QToolButton { border: none; background: #123a80; }"));
    row->addWidget(segment);
    row->addStretch(1);
    return pane;
}

// A frameless line beside a clear button that shows with text, its room kept or not.
QWidget *lineWithClearButton(bool keepsRoom)
{
    auto *field = new QWidget;
    field->setObjectName(QStringLiteral("search"));
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(field);
    edit->setFrame(false);
    row->addWidget(edit);
    auto *clear = new QToolButton(field);
    clear->setObjectName(QStringLiteral("clear"));
    clear->setIcon(squareIcon(Qt::darkGray));
    clear->setIconSize(QSize(22, 22));
    QSizePolicy policy = clear->sizePolicy();
    policy.setRetainSizeWhenHidden(keepsRoom);
    clear->setSizePolicy(policy);
    clear->hide();
    row->addWidget(clear);
    return field;
}

// A narrow field holding a long path, scrolled to its end as setText leaves it, or to
// its start.
QLineEdit *fieldWithLongPath(bool fromStart)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("keyPath"));
    edit->setFixedWidth(120);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setText(QStringLiteral("/home/reader/.ssh/keys/marlox-staging-tunnel_ed25519"));
    if (fromStart)
        edit->setCursorPosition(0);
    return edit;
}

// A list of books in a pane of `window` colour with the second row picked, its selection
// `selection` under white text.
QListWidget *listWithPickedRow(QColor selection, int rows = 3)
{
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("books"));
    QPalette palette = list->palette();
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    list->setPalette(palette);
    for (int row = 0; row < rows; ++row)
        list->addItem(QStringLiteral("Book %1").arg(row + 1));
    list->setCurrentRow(1);
    return list;
}

// A pane of a dark palette holding `button`.
QWidget *darkPaneWith(QWidget *button)
{
    auto *pane = filled(new QWidget, QColor(42, 46, 50));
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Button, QColor(49, 54, 59));
    palette.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    palette.setColor(QPalette::Link, QColor(29, 100, 200));
    pane->setPalette(palette);
    auto *row = new QHBoxLayout(pane);
    button->setParent(pane);
    QPalette own = button->palette();
    own.setColor(QPalette::Button, QColor(49, 54, 59));
    own.setColor(QPalette::Window, QColor(42, 46, 50));
    button->setPalette(own);
    row->addWidget(button);
    row->addStretch(1);
    return pane;
}

// Its words in the red that reads on the dark window, not on the lighter face the style
// paints the button with.
QPushButton *redWordsButton()
{
    auto *button = new QPushButton(QStringLiteral("Terminate"));
    button->setObjectName(QStringLiteral("terminate"));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(255, 59, 48));
    button->setPalette(palette);
    return button;
}

QPushButton *linkButton()
{
    auto *link = new QPushButton(QStringLiteral("Get count"));
    link->setObjectName(QStringLiteral("countLink"));
    link->setFlat(true);
    link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    return link;
}

// A link's words drawn in `colour`, whatever the window around it says links are.
QPushButton *linkIn(QColor colour)
{
    QPushButton *link = linkButton();
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }").arg(colour.name()));
    return link;
}

// An editor whose word "books" is marked in white on `mark`.
QPlainTextEdit *editorWithMark(QColor mark)
{
    auto *editor = new QPlainTextEdit(QStringLiteral("SELECT title FROM books;"));
    editor->setObjectName(QStringLiteral("sqlEditor"));
    QTextEdit::ExtraSelection match;
    match.cursor = QTextCursor(editor->document());
    match.cursor.setPosition(18);
    match.cursor.setPosition(23, QTextCursor::KeepAnchor);
    match.format.setBackground(mark);
    match.format.setForeground(Qt::white);
    editor->setExtraSelections({match});
    return editor;
}

// A pane painted with a vertical gradient, as a style paints a picked item, holding a word
// in `ink`: its palest shade is where the word reads worst.
class GradientPane : public QWidget {
public:
    GradientPane(QColor deep, QColor pale, QColor ink) : m_deep(deep), m_pale(pale)
    {
        setObjectName(QStringLiteral("gradient"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        auto *word = new QLabel(QStringLiteral("\"books\""), this);
        word->setObjectName(QStringLiteral("entry"));
        word->setFont(QFont(QStringLiteral("Monospace"), 9));
        QPalette palette = word->palette();
        palette.setColor(QPalette::WindowText, ink);
        word->setPalette(palette);
        row->addWidget(word);
        row->addStretch(1);
        setFixedHeight(24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, m_deep);
        shade.setColorAt(0.35, m_pale);
        shade.setColorAt(1, m_deep);
        painter.fillRect(rect(), shade);
    }

private:
    QColor m_deep;
    QColor m_pale;
};

// A pane tinted in `tint` over a dark window, holding a code line in `ink` and a small
// monospaced face, as a cancelled statement's banner shows it.
QWidget *tintedCodeLine(QColor tint, QColor ink)
{
    auto *pane = filled(new QWidget, SystemColors::over(tint, QColor(42, 46, 50)));
    auto *row = new QHBoxLayout(pane);
    auto *code = new QLabel(QStringLiteral("SQLSTATE 57014"), pane);
    code->setObjectName(QStringLiteral("sqlState"));
    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(11);
    code->setFont(font);
    QPalette palette = code->palette();
    palette.setColor(QPalette::WindowText, ink);
    code->setPalette(palette);
    row->addWidget(code);
    row->addStretch(1);
    return pane;
}

// A dark editor whose word "books" is marked on `mark` and keeps the editor's text colour.
QPlainTextEdit *darkEditorWithMark(QColor mark)
{
    QPlainTextEdit *editor = editorWithMark(mark);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor(27, 30, 32));
    palette.setColor(QPalette::Text, QColor(239, 240, 241));
    editor->setPalette(palette);
    QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
    marks.first().format.setForeground(QColor(239, 240, 241));
    editor->setExtraSelections(marks);
    return editor;
}

// A table of the columns of a table's structure: a default value, and a References column
// `references` px wide with nothing in it.
QTableWidget *structureTable(int references)
{
    auto *table = new QTableWidget(2, 3);
    table->setObjectName(QStringLiteral("columnsTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Default"), QStringLiteral("References")});
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("id")));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("nextval('shop.customers_id_seq'::regclass)")));
    table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("name")));
    table->setColumnWidth(0, 60);
    table->setColumnWidth(1, 120);
    table->setColumnWidth(2, references);
    table->horizontalHeader()->setStretchLastSection(false);
    table->setFixedWidth(60 + 120 + references + 2 * table->frameWidth() + table->verticalHeader()->sizeHint().width());
    return table;
}

// A statement held to two wrapped lines, as a shortened text; `elided` shows where.
QLabel *statementOfTwoLines(bool elided)
{
    const QString statement = QStringLiteral(
        "SELECT c.id, c.name, count(o.id) AS orders, sum(o.total) AS revenue FROM customers c "
        "JOIN orders o ON o.customer_id = c.id WHERE o.placed_at > now() - interval '30 days' GROUP BY c.id, c.name");
    QLabel *label = nullptr;
    if (elided) {
        auto *fitted = new ElidedLabel(Qt::ElideRight);
        fitted->setMaximumLines(2);
        fitted->setFullText(statement);
        label = fitted;
    } else {
        label = new QLabel(statement);
        label->setWordWrap(true);
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        WidgetFacts::setShortenedOnPurpose(*label);
    }
    label->setObjectName(QStringLiteral("statement"));
    label->setFixedWidth(300);
    return label;
}

// A designer's column: a list of `rows` rows held to a few of them, and a text box of
// `lines` lines below it with room for many.
QWidget *listAboveTextBox(int rows, int lines)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    auto *list = new QTableWidget(rows, 2);
    list->setObjectName(QStringLiteral("columns"));
    for (int row = 0; row < rows; ++row)
        list->setItem(row, 0, new QTableWidgetItem(QStringLiteral("column_%1").arg(row)));
    list->setFixedHeight(list->horizontalHeader()->sizeHint().height() + 5 * list->verticalHeader()->defaultSectionSize());
    stack->addWidget(list);
    QStringList text;
    for (int line = 0; line < lines; ++line)
        text.append(QStringLiteral("ALTER TABLE t ADD COLUMN c%1 int;").arg(line));
    auto *statements = new QPlainTextEdit(text.join(u'\n'));
    statements->setObjectName(QStringLiteral("statements"));
    statements->setFixedHeight(200);
    stack->addWidget(statements);
    return column;
}

// A header row: a name in a large bold font given the row's spare room, then `controls`
// buttons of 70 px.
QWidget *headerRow(const QString &name, int controls)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    auto *label = new ElidedLabel(Qt::ElideMiddle);
    label->setObjectName(QStringLiteral("name"));
    QFont font = label->font();
    font.setPixelSize(20);
    font.setBold(true);
    label->setFont(font);
    label->setFullText(name);
    row->addWidget(label, 1);
    for (int i = 0; i < controls; ++i) {
        auto *control = new QToolButton;
        control->setToolTip(QStringLiteral("Control %1").arg(i));
        control->setIcon(squareIcon(QColor::fromHsv(i * 100, 255, 120)));
        control->setFixedWidth(70);
        row->addWidget(control);
    }
    return header;
}

// A form whose one field asks for `fieldWidth` px beside the label `text`.
QWidget *formWithLabel(const QString &text, int fieldWidth)
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    auto *label = new ElidedLabel(Qt::ElideRight);
    label->setObjectName(QStringLiteral("hostLabel"));
    label->setFullText(text);
    auto *field = new QLineEdit;
    field->setMinimumWidth(fieldWidth);
    form->addRow(label, field);
    return pane;
}

PathField *pathField(const QString &path)
{
    auto *field = new PathField;
    field->setObjectName(QStringLiteral("keyFile"));
    field->setText(path);
    return field;
}

// An empty search field `width` px wide, with a clear button, whose placeholder reads
// "Search history"; holding `typed` where it is not empty.
QLineEdit *searchField(int width, const QString &typed = {})
{
    auto *field = new QLineEdit(typed);
    field->setObjectName(QStringLiteral("search"));
    field->setPlaceholderText(QStringLiteral("Search history"));
    field->setClearButtonEnabled(true);
    field->setFixedWidth(width);
    return field;
}

// A row of a stretching name field holding a long name beside a note `noteWidth` px wide
// that takes the field's room.
QWidget *nameFieldBesideNote(int noteWidth)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    auto *field = new QLineEdit(QStringLiteral("a_rather_long_table_name"));
    field->setObjectName(QStringLiteral("tableName"));
    field->setCursorPosition(0);
    line->addWidget(field, 1);
    auto *note = new QLabel(QStringLiteral("Table already exists"));
    note->setFixedWidth(noteWidth);
    line->addWidget(note);
    return row;
}

// A list that never scrolls sideways with a row of its own placed on it, wider than the
// list where `tooWide`.
QAbstractScrollArea *listWithPlacedRow(bool tooWide)
{
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("list"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedSize(200, 120);
    auto *row = new QLabel(QStringLiteral("Terminate"), list->viewport());
    row->setObjectName(QStringLiteral("row"));
    row->setGeometry(0, 0, tooWide ? 260 : 150, 24);
    return list;
}

QLabel *namedLabel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

// A table's bar: a row of three rows of buttons, which stack when `width` (if any) is too
// narrow for them on one line.
QWidget *toolbarOfRows(int width)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("toolbar"));
    const auto button = [](const char *text) {
        auto *button = new QToolButton;
        button->setText(QString::fromLatin1(text));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    };
    auto *rows = new FlipRow({new FlipRow({button("Find"), button("New")}, 6, 4),
                              new FlipRow({button("Add"), button("Cut")}, 6, 4),
                              new FlipRow({button("Undo"), button("Copy")}, 6, 4)},
                             6, 4);
    auto *inside = new QVBoxLayout(bar);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(rows);
    if (width > 0)
        bar->setFixedWidth(width);
    return bar;
}

// A bar of three buttons with symbols, showing their words where `worded` says so; its
// first, Export Diagnostics, gives up its words before the others where `ranked`.
QWidget *barOfButtons(QWidget *window, const QList<bool> &worded, bool ranked = true)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("bar"));
    auto *row = new QHBoxLayout(bar);
    const QStringList names{QStringLiteral("Export Diagnostics"), QStringLiteral("Run"), QStringLiteral("Panel")};
    const QList<QColor> colours{Qt::darkGreen, Qt::darkBlue, Qt::darkRed};
    for (int i = 0; i < names.size(); ++i) {
        QToolButton *button = toolButton(window, squareIcon(colours[i]), worded[i] ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        button->setText(names[i]);
        button->setParent(bar);
        row->addWidget(button);
        if (ranked)
            WidgetFacts::setRowPriority(*button, i == 0 ? -1 : 0);
    }
    row->addStretch(1);
    return bar;
}

// A row of Run (priority 2) and Format (priority 0) push buttons; Format shows its word
// and Run its symbol alone where `outOfTurn`, the other way round otherwise.
QWidget *rowOfPushButtons(bool outOfTurn)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("commands"));
    auto *line = new QHBoxLayout(row);
    const auto add = [&](const QString &name, int priority, bool worded, const QColor &colour) {
        auto *button = new QPushButton(squareIcon(colour), worded ? name : QString());
        button->setToolTip(name);
        WidgetFacts::setRowPriority(*button, priority);
        line->addWidget(button);
    };
    add(QStringLiteral("Run"), 2, !outOfTurn, Qt::darkBlue);
    add(QStringLiteral("Format"), 0, outOfTurn, Qt::darkGreen);
    line->addStretch(1);
    return row;
}

struct Case {
    const char *name;
    // Fills the window, laid out by a vertical layout with room to spare.
    std::function<void(QWidget *window, QVBoxLayout *layout)> build;
    // A text every problem contains (or `also`); empty when the window has none.
    QString problem;
    QString also = {};
};

class LayoutCheckCases : public testing::TestWithParam<Case> {};

TEST_P(LayoutCheckCases, ReportsWhatTheUserWouldSee)
{
    const Case &c = GetParam();
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Probe"));
    auto *layout = new QVBoxLayout(window.get());
    c.build(window.get(), layout);
    layout->addStretch(1);
    window->resize(400, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Rows that flip between one line and a stack settle a layout pass later.
    QTest::qWait(20);

    QStringList problems;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            problems += layoutProblems(top);
    }
    if (c.problem.isEmpty()) {
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // A squeezed layout shows as several problems (clipped, overlapping); each is named.
    ASSERT_FALSE(problems.isEmpty());
    for (const QString &problem : problems)
        EXPECT_TRUE(problem.contains(c.problem) || (!c.also.isEmpty() && problem.contains(c.also))) << problem.toStdString();
}

const QString kLong = QStringLiteral("A connection name far longer than the room it is given");

INSTANTIATE_TEST_SUITE_P(
    LayoutCheck, LayoutCheckCases,
    testing::Values(
        Case{"FittingWidgetsAreFine",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(new QLabel(QStringLiteral("Host")));
                 layout->addWidget(new QPushButton(QStringLiteral("Test Connection")));
                 auto *wrapped = new QLabel(kLong + QLatin1Char(' ') + kLong);
                 wrapped->setWordWrap(true);
                 layout->addWidget(wrapped);
                 auto *plain = new QLabel(QStringLiteral("UPDATE t SET html = '<b>hi</b>'"));
                 plain->setTextFormat(Qt::PlainText);
                 layout->addWidget(plain);
             },
             {}},
        Case{"ALabelNarrowerThanItsText",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *label = new QLabel(kLong);
                 label->setObjectName(QStringLiteral("nameLabel"));
                 label->setFixedWidth(80);
                 layout->addWidget(label);
             },
             QStringLiteral("nameLabel: text needs")},
        Case{"AShortenedOnPurposeLabelIsNotCounted",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *label = new QLabel;
                 label->setText(label->fontMetrics().elidedText(kLong, Qt::ElideRight, 80));
                 label->setFixedWidth(80);
                 WidgetFacts::setShortenedOnPurpose(*label);
                 layout->addWidget(label);
             },
             {}},
        Case{"AWrappedLabelWithoutTheHeightForItsLines",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *label = new QLabel(kLong + QLatin1Char(' ') + kLong);
                 label->setWordWrap(true);
                 label->setFixedSize(120, 20);
                 layout->addWidget(label);
             },
             QStringLiteral("px of height")},
        Case{"AButtonNarrowerThanItsLabel",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *button = new QPushButton(QStringLiteral("Optimize this query"));
                 button->setFixedWidth(60);
                 layout->addWidget(button);
             },
             QStringLiteral("text needs")},
        Case{"MarkupReadFromAPlainText",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(new QLabel(QStringLiteral("<b>hi</b>"))); },
             QStringLiteral("reads its text as markup")},
        Case{"SiblingsSqueezedIntoTooSmallAParent",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *strip = new QWidget;
                 strip->setObjectName(QStringLiteral("strip"));
                 strip->setFixedSize(200, 30);
                 auto *inner = new QVBoxLayout(strip);
                 inner->setContentsMargins(0, 0, 0, 0);
                 for (int i = 0; i < 2; ++i) {
                     auto *box = new QWidget;
                     box->setMinimumHeight(40);
                     inner->addWidget(box);
                 }
                 layout->addWidget(strip);
             },
             QStringLiteral("clipped by its parent"), QStringLiteral("overlaps")},
        Case{"ARowOfControlsBehindAScrollBar",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *strip = new QScrollArea;
                 strip->setObjectName(QStringLiteral("strip"));
                 strip->setWidgetResizable(true);
                 strip->setFixedWidth(150);
                 auto *row = new QWidget;
                 auto *buttons = new QHBoxLayout(row);
                 for (const char *title : {"Scratch", "Query 1", "settings"})
                     buttons->addWidget(new QPushButton(QString::fromLatin1(title)));
                 strip->setWidget(row);
                 layout->addWidget(strip);
             },
             QStringLiteral("strip: shows its row of controls behind a horizontal scroll bar")},
        Case{"ASymbolAboveTheTextBesideIt",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *line = new QWidget;
                 line->setObjectName(QStringLiteral("status"));
                 auto *row = new QHBoxLayout(line);
                 auto *mark = new QLabel;
                 mark->setPixmap(squareIcon(Qt::darkGreen).pixmap(14, 14));
                 // A text centred in room for three lines, its symbol at the top.
                 auto *text = new QLabel(QStringLiteral("Connected · SQLite 3.40.1"));
                 text->setWordWrap(true);
                 text->setFixedHeight(60);
                 row->addWidget(mark, 0, Qt::AlignTop);
                 row->addWidget(text, 1);
                 layout->addWidget(line);
             },
             QStringLiteral("symbol sits above its text (\"Connected · SQLite 3.40.1\")")},
        Case{"AToolButtonWithoutItsSymbol",
             [](QWidget *window, QVBoxLayout *layout) {
                 layout->addWidget(toolButton(window, QIcon(), Qt::ToolButtonIconOnly));
             },
             QStringLiteral("has no symbol")},
        Case{"ATextOnlyToolButtonNeedsNoSymbol",
             [](QWidget *window, QVBoxLayout *layout) {
                 layout->addWidget(toolButton(window, QIcon(), Qt::ToolButtonTextOnly));
             },
             {}},
        Case{"ADarkSymbolOnADarkBar",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *bar = filled(new QWidget, QColor(0x20, 0x20, 0x20));
                 auto *row = new QHBoxLayout(bar);
                 row->addWidget(toolButton(bar, squareIcon(Qt::black), Qt::ToolButtonIconOnly));
                 layout->addWidget(bar);
             },
             QStringLiteral("symbol contrast")},
        Case{"TwoCommandsUnderOneSymbol",
             [](QWidget *window, QVBoxLayout *layout) {
                 auto *run = toolButton(window, squareIcon(Qt::darkGreen), Qt::ToolButtonIconOnly);
                 run->setText(QString());
                 run->setToolTip(QStringLiteral("Run"));
                 auto *stop = toolButton(window, squareIcon(Qt::darkGreen), Qt::ToolButtonTextBesideIcon);
                 stop->setText(QStringLiteral("Stop"));
                 layout->addWidget(run);
                 layout->addWidget(stop);
             },
             QStringLiteral("one symbol for different commands (\"Run\", \"Stop\")")},
        Case{"WordsBesideOneSymbolTellTheCommandsApart",
             [](QWidget *window, QVBoxLayout *layout) {
                 for (const char *what : {"Column", "Index", "Foreign key"}) {
                     auto *add = toolButton(window, squareIcon(Qt::darkGreen), Qt::ToolButtonTextBesideIcon);
                     add->setText(QString::fromLatin1(what));
                     layout->addWidget(add);
                 }
             },
             {}},
        Case{"OneCommandOnEveryRowKeepsItsSymbol",
             [](QWidget *window, QVBoxLayout *layout) {
                 for (int row = 0; row < 3; ++row) {
                     auto *remove = toolButton(window, squareIcon(Qt::darkRed), Qt::ToolButtonIconOnly);
                     remove->setText(QString());
                     remove->setToolTip(QStringLiteral("Remove condition"));
                     layout->addWidget(remove);
                 }
                 auto *add = toolButton(window, squareIcon(Qt::darkBlue), Qt::ToolButtonIconOnly);
                 add->setText(QString());
                 add->setToolTip(QStringLiteral("Add condition"));
                 layout->addWidget(add);
             },
             {}},
        Case{"OneVerbInTwoPanesKeepsItsSymbol",
             [](QWidget *, QVBoxLayout *layout) {
                 for (const char *pane : {"findBar", "bottomPane"}) {
                     auto *bar = new QWidget;
                     bar->setObjectName(QString::fromLatin1(pane));
                     auto *row = new QHBoxLayout(bar);
                     auto *close = toolButton(bar, squareIcon(Qt::darkRed), Qt::ToolButtonIconOnly);
                     close->setText(QString());
                     close->setToolTip(QStringLiteral("Close ") + QString::fromLatin1(pane));
                     row->addWidget(close);
                     layout->addWidget(bar);
                 }
             },
             {}},
        Case{"StatusTextInTheBrightSuccessGreen",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(colouredLabel(QStringLiteral("Export finished"), QColor(52, 199, 89)));
             },
             QStringLiteral("status: text contrast 1.")},
        Case{"StatusTextInADarkerGreen",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(colouredLabel(QStringLiteral("Export finished"), QColor(0x1b, 0x6e, 0x30)));
             },
             {}},
        // A picked row reads as every text does, whatever the desktop's selection colours
        // (white on Fusion's blue is 3.7:1).
        Case{"APickedRowInTheDesktopsSelectionColours",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *row = new QWidget;
                 row->setAutoFillBackground(true);
                 row->setBackgroundRole(QPalette::Highlight);
                 QPalette palette = row->palette();
                 palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
                 palette.setColor(QPalette::HighlightedText, Qt::white);
                 row->setPalette(palette);
                 auto *rowLayout = new QVBoxLayout(row);
                 auto *name = new QLabel(QStringLiteral("Bookshop (SQLite)"), row);
                 name->setObjectName(QStringLiteral("name"));
                 name->setForegroundRole(QPalette::HighlightedText);
                 rowLayout->addWidget(name);
                 layout->addWidget(row);
             },
             QStringLiteral("name: text contrast 3.")},
        // What a view picks, what a button says in red and a link are read from the
        // window's picture, on whatever they are drawn on.
        Case{"APickedRowOnALightSelection",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listWithPickedRow(QColor(61, 174, 233))); },
             QStringLiteral("books: text contrast 2.")},
        Case{"APickedRowOnADeepSelection",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listWithPickedRow(QColor(0, 84, 147))); }, {}},
        // Its last row half scrolled away shows too little of its letters to judge.
        Case{"AListCutMidRow",
             [](QWidget *, QVBoxLayout *layout) {
                 QListWidget *list = listWithPickedRow(QColor(0, 84, 147), 30);
                 list->setFixedHeight(list->sizeHintForRow(0) * 5 + list->sizeHintForRow(0) / 2);
                 layout->addWidget(list);
             },
             {}},
        Case{"RedWordsOnADarkButton", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWith(redWordsButton())); },
             QStringLiteral("terminate: text contrast")},
        Case{"ALinkFadedIntoADarkWindow", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWith(linkButton())); },
             QStringLiteral("countLink: text contrast")},
        Case{"AMatchMarkedOnALightBlue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(editorWithMark(QColor(61, 174, 233))); },
             QStringLiteral("sqlEditor: text contrast 2.")},
        Case{"AMatchMarkedOnADeepBlue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(editorWithMark(QColor(0, 84, 147))); }, {}},
        // What a text is drawn on is read where its glyphs stand, at the strength most of
        // their strokes show: a style's gradient under a picked item is palest near its
        // top, a thin word's strokes stay lighter than its colour, and a tint changes the
        // window under a banner's lines.
        Case{"AnEntryOnThePaleEndOfAGradient",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(new GradientPane(QColor(0x23, 0x65, 0x86), QColor(0x29, 0x75, 0x9b), QColor(0xfc, 0xfc, 0xfc)));
             },
             QStringLiteral("entry: text contrast")},
        Case{"AnEntryOnADeepGradient",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(new GradientPane(QColor(0x16, 0x40, 0x56), QColor(0x1a, 0x4b, 0x64), QColor(0xfc, 0xfc, 0xfc)));
             },
             {}},
        Case{"ALinkAtTheLeastContrastItsColourAllows",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkPaneWith(linkIn(QColor(0x1e, 0x9d, 0xfa)))); // 4.7:1 as a colour
             },
             QStringLiteral("countLink: text contrast")},
        Case{"ALinkAtATextsContrast",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkPaneWith(linkIn(SystemColors::readableOn(QColor(0x1d, 0x99, 0xf3), QColor(42, 46, 50)))));
             },
             {}},
        Case{"AGreyCodeMadeForARedTintOnAGreyOne",
             [](QWidget *, QVBoxLayout *layout) {
                 const QColor window(42, 46, 50);
                 const QColor grey = SystemColors::withAlpha(QColor(239, 240, 241), 0.55);
                 const QColor red = SystemColors::over(SystemColors::withAlpha(SystemColors::red(), 0.08), window);
                 layout->addWidget(tintedCodeLine(SystemColors::withAlpha(grey, 0.08), SystemColors::readableOn(grey, red, 4.5)));
             },
             QStringLiteral("sqlState: text contrast")},
        Case{"AGreyCodeMadeForItsOwnTint",
             [](QWidget *, QVBoxLayout *layout) {
                 const QColor window(42, 46, 50);
                 const QColor grey = SystemColors::withAlpha(QColor(239, 240, 241), 0.55);
                 const QColor tint = SystemColors::withAlpha(grey, 0.08);
                 layout->addWidget(tintedCodeLine(tint, SystemColors::readableOn(grey, SystemColors::over(tint, window))));
             },
             {}},
        Case{"AMatchOnADeepYellowInADarkEditor",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkEditorWithMark(SystemColors::withAlpha(SystemColors::yellow(), 0.55)));
             },
             QStringLiteral("sqlEditor: text contrast")},
        Case{"AMatchOnAYellowItsTextReadsOn",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkEditorWithMark(SystemColors::tintUnderText(
                     SystemColors::withAlpha(SystemColors::yellow(), 0.55), QColor(239, 240, 241), QColor(27, 30, 32))));
             },
             {}},
        Case{"ADefaultCutBesideAnEmptyColumn",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(structureTable(320)); },
             QStringLiteral("columnsTable: cuts \"nextval(")},
        Case{"ADefaultCutWhereNoColumnHasRoom",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(structureTable(80)); }, {}},
        // Rows of data whose columns the user moves and sizes keep the widths they have.
        Case{"AValueCutInAGridWhoseColumnsTheUserArranges",
             [](QWidget *, QVBoxLayout *layout) {
                 QTableWidget *table = structureTable(320);
                 table->horizontalHeader()->setSectionsMovable(true);
                 layout->addWidget(table);
             },
             {}},
        Case{"AStatementHeldToItsLinesWithoutAnEllipsis",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(statementOfTwoLines(false)); },
             QStringLiteral("statement: is cut without an ellipsis")},
        Case{"AStatementHeldToItsLinesWithAnEllipsis",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(statementOfTwoLines(true)); }, {}},
        Case{"AListScrollingAboveAnEmptyTextBox",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listAboveTextBox(12, 2)); },
             QStringLiteral("statements keeps")},
        Case{"AListScrollingAboveAFullTextBox",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listAboveTextBox(12, 12)); }, {}},
        // A dash standing for no value is a mark, seen at 3:1; a faded one is not.
        Case{"ADashForNoValueInTheSecondaryGrey",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(colouredLabel(QStringLiteral("—"), SystemColors::secondaryText(nullptr)));
             },
             {}},
        Case{"ADashFadedIntoItsGround",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(colouredLabel(QStringLiteral("—"), QColor(190, 190, 190))); },
             QStringLiteral("status: text contrast 1.")},
        Case{"CaptionOfNinePixels", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(labelOfPixels(9)); },
             QStringLiteral("caption: text of 9.0 px, smaller than 11 px")},
        Case{"CaptionOfElevenPixels", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(labelOfPixels(11)); }, {}},
        Case{"RowNumbersFadedIntoTheirHeader",
             [](QWidget *, QVBoxLayout *layout) {
                 QColor faint = QApplication::palette().color(QPalette::Text);
                 faint.setAlphaF(0.3);
                 layout->addWidget(tableWithRowNumbers(faint));
             },
             QStringLiteral("grid: row header text contrast")},
        Case{"RowNumbersInTheSecondaryGrey",
             [](QWidget *, QVBoxLayout *layout) {
                 QColor grey = QApplication::palette().color(QPalette::Text);
                 grey.setAlphaF(0.6);
                 layout->addWidget(tableWithRowNumbers(grey));
             },
             {}},
        Case{"AScrollBarWithNothingToScrollInTheWindow",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *box = new QPlainTextEdit(QStringLiteral("SELECT 1"));
                 box->setObjectName(QStringLiteral("editor"));
                 box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                 layout->addWidget(box);
             },
             QStringLiteral("editor: shows a vertical scroll bar with nothing to scroll")},
        Case{"ABusyIndicatorBesideAnError", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(errorPane(true)); },
             QStringLiteral("shows a busy indicator beside an error")},
        Case{"AnErrorWithoutABusyIndicator", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(errorPane(false)); },
             {}},
        Case{"AChartWhoseAxisLabelsAreAllCut",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(labelledPicture({QStringLiteral("Ad…"), QStringLiteral("To…"), QStringLiteral("Me…")}));
             },
             QStringLiteral("chart: 3 of its 3 labels are cut")},
        Case{"AChartWhoseAxisLabelsReadWhole",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(labelledPicture({QStringLiteral("Ada"), QStringLiteral("Tomás"), QStringLiteral("Mei…")}));
             },
             {}},
        // A box in the colour of the pane it stands on, edged a shade off it.
        Case{"ACheckBoxWhoseBoxMeltsIntoItsPane",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkPaneWithCheckBox(
                     QStringLiteral("QCheckBox::indicator { width: 12px; height: 12px;"
                                    " border: 1px solid #212427; background: #1b1e20; }")));
             },
             // The sheet also leaves its label in the style sheet's black.
             QStringLiteral("autoRefresh: box edge contrast 1."), QStringLiteral("autoRefresh: text contrast 1.")},
        Case{"ACheckBoxOnADarkPane",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWithCheckBox({})); }, {}},
        // A field edged a shade off the pane it stands on: its placeholder reads as a label.
        Case{"AFieldWhoseEdgeMeltsIntoItsPane",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkPaneWithField(
                     QStringLiteral("QLineEdit { border: 1px solid #1e2124; background: #1b1e20; color: #eff0f1; }")));
             },
             QStringLiteral("searchHistory: field edge contrast 1.")},
        Case{"AFieldOnADarkPane", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWithField({})); }, {}},
        // What a field in a table's row stands on is its row, not the header above it.
        Case{"FieldsInATablesRowsUnderItsHeader",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWithFieldRows({})); }, {}},
        Case{"FieldsInATablesRowsWhoseEdgesMeltIntoThem",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(darkPaneWithFieldRows(
                     QStringLiteral("QLineEdit { border: 1px solid #1e2124; background: #1b1e20; color: #eff0f1; }")));
             },
             QStringLiteral("columnField: field edge contrast 1.")},
        Case{"AFramedFieldOnADarkPane", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(darkPaneWithFramedField()); },
             {}},
        Case{"AFieldOnALightWindow",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *field = new QLineEdit;
                 field->setPlaceholderText(QStringLiteral("Host"));
                 layout->addWidget(field);
             },
             {}},
        Case{"ALabelThreePixelsFromItsButtonsEdge",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(buttonWithRoom(QStringLiteral("Open Database…"), 6)); },
             QStringLiteral("openButton: text 3 px from its edge, fewer than 6")},
        Case{"ALabelWithRoomInsideItsButton",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(buttonWithRoom(QStringLiteral("Open Database…"), 20)); },
             {}},
        // The arrow of a menu counts with the label it follows.
        Case{"AMenuArrowCrowdingItsLabel",
             [](QWidget *window, QVBoxLayout *layout) {
                 auto *button = toolButton(window, QIcon(), Qt::ToolButtonTextOnly);
                 button->setObjectName(QStringLiteral("exportButton"));
                 button->setText(QStringLiteral("Export"));
                 button->setAutoRaise(false);
                 button->setMenu(new QMenu(button));
                 button->setPopupMode(QToolButton::InstantPopup);
                 const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
                 button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + arrow + 4);
                 layout->addWidget(button);
             },
             QStringLiteral("exportButton: text 2 px from its edge")},
        Case{"TwoButtonsTouching", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(buttonPair(1)); },
             QStringLiteral("px from"), QStringLiteral("(\"New…\", \"Open\")")},
        Case{"TwoButtonsApart", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(buttonPair(8)); }, {}},
        Case{"AButtonScrolledOutOfViewAboveAnother",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(buttonScrolledOutAboveAnother()); }, {}},
        Case{"SegmentsOfOneChoiceJoin",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *segments = new QWidget;
                 auto *row = new QHBoxLayout(segments);
                 row->setSpacing(0);
                 auto *group = new QButtonGroup(segments);
                 for (const char *name : {"Data", "Structure", "Indexes"}) {
                     auto *segment = new QToolButton;
                     segment->setText(QString::fromLatin1(name));
                     segment->setCheckable(true);
                     segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
                     segment->setAutoRaise(false);
                     segment->setMinimumWidth(100);
                     group->addButton(segment);
                     row->addWidget(segment);
                 }
                 layout->addWidget(segments);
             },
             {}},
        // 2.6:1 was enough for a symbol before; a graphic needs 3:1.
        Case{"AGreySymbolUnderThreeToOne",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(greySymbolOnWhite(QColor(0xa0, 0xa0, 0xa0), false)); },
             QStringLiteral("symbol contrast 2.6:1")},
        Case{"AGreySymbolOfALabelUnderThreeToOne",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(greySymbolOnWhite(QColor(0xa0, 0xa0, 0xa0), true)); },
             QStringLiteral("symbol contrast 2.6:1 against its background (\"Information\")")},
        Case{"ADarkGreySymbolOfALabel",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(greySymbolOnWhite(QColor(0x70, 0x70, 0x70), true)); },
             {}},
        // A checked button shows its icon's "on" picture: that is the one to read.
        Case{"AChosenSegmentsLightSymbolOnItsAccent",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(chosenSegmentOnAccent(Qt::white)); },
             {}},
        Case{"AChosenSegmentsDarkSymbolOnItsAccent",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(chosenSegmentOnAccent(QColor(0x10, 0x20, 0x50))); },
             QStringLiteral("symbol contrast")},
        Case{"AFieldThatGrowsWhenItsClearButtonShows",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(lineWithClearButton(false)); },
             QStringLiteral("search/QLineEdit: grows"), QStringLiteral("when its search/clear shows")},
        Case{"AFieldThatKeepsRoomForItsClearButton",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(lineWithClearButton(true)); }, {}},
        Case{"AFieldShowingTheEndOfItsValue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(fieldWithLongPath(false)); },
             QStringLiteral("keyPath: shows the end of its value, not its start (\"/home/reader/")},
        Case{"AFieldShowingTheStartOfItsValue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(fieldWithLongPath(true)); }, {}},
        Case{"AHorizontalScrollBarWithNothingToScroll",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *list = new QTableView;
                 list->setObjectName(QStringLiteral("columns"));
                 auto *model = new QStandardItemModel(2, 1, list);
                 list->setModel(model);
                 list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                 layout->addWidget(list);
             },
             QStringLiteral("columns: shows a horizontal scroll bar with nothing to scroll")},
        // Columns set wider than the table, the last stretched over blank room.
        Case{"AScrollBarOverALastColumnsEmptyRoom",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *table = new QTableView;
                 table->setObjectName(QStringLiteral("columnsTable"));
                 auto *model = new QStandardItemModel(2, 3, table);
                 model->setItem(0, 2, new QStandardItem(QStringLiteral("1")));
                 table->setModel(model);
                 table->setColumnWidth(0, 150);
                 table->setColumnWidth(1, 150);
                 table->setColumnWidth(2, 200);
                 table->horizontalHeader()->setStretchLastSection(true);
                 layout->addWidget(table);
             },
             QStringLiteral("columnsTable: shows a horizontal scroll bar over nothing but its last column's empty room")},
        // A name cut to a fragment while the controls beside it take the rest of a row
        // wide enough to hold it whole: the row gives its room to them first.
        Case{"ANameCrowdedOutOfARowThatWouldHoldIt",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(headerRow(QStringLiteral("Bookshop (SQLite)"), 3)); },
             QStringLiteral("name: shortened to")},
        Case{"ANameLongerThanItsWholeRow",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(headerRow(kLong + u' ' + kLong, 3)); }, {}},
        Case{"ANameWithItsRowToItself",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(headerRow(QStringLiteral("Bookshop (SQLite)"), 0)); }, {}},
        // The words naming a field are the program's own: they show whole.
        Case{"TheLabelOfAFieldCut",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(formWithLabel(QStringLiteral("Host (or host list / SRV name)"), 330)); },
             QStringLiteral("hostLabel: the label of a field is cut")},
        Case{"TheLabelOfAFieldWhole",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(formWithLabel(QStringLiteral("Host (or host list / SRV name)"), 100)); },
             {}},
        // A key's path shortened through the file's own name, which would fit whole.
        // A path field gives up the middle of its folders before any letter of the file's
        // name: a long path passes where its name fits.
        Case{"ALongPathKeepsItsFileNameWhole",
             [](QWidget *, QVBoxLayout *layout) {
                 // The user types elsewhere: a field being typed in shows the path as written.
                 layout->addWidget(new QLineEdit);
                 layout->addWidget(pathField(QStringLiteral("/home/reader/keys/staging-bastion-for-the-orders-replica/"
                                                            "orders-replica_ed25519_encrypted")));
             },
             {}},
        // Rows a list places itself, wider than a list that never scrolls sideways: their
        // ends are cut without a sign. As wide as the list, they show whole.
        Case{"ARowRunningPastTheEdgeOfItsList",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listWithPlacedRow(true)); },
             QStringLiteral("row: runs"), QStringLiteral("px past the right edge of its list")},
        // A field squeezed by what stands beside it shows a few letters of its value; one
        // with its room shows it whole.
        Case{"AFieldSqueezedTooNarrowForItsValue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(nameFieldBesideNote(330)); },
             QStringLiteral("tableName: squeezed to")},
        // An empty field shows its placeholder: cut, it no longer says what the field is
        // for. With room, or once the user typed (the placeholder is gone), it is whole.
        Case{"AnEmptyFieldCuttingItsPlaceholder",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(searchField(90)); },
             QStringLiteral("search: cuts its placeholder")},
        Case{"AnEmptyFieldWithRoomForItsPlaceholder",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(searchField(220)); }, {}},
        Case{"ANarrowFieldHoldingWhatWasTyped",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(searchField(90, QStringLiteral("books"))); }, {}},
        Case{"AFieldWithRoomForItsValue",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(nameFieldBesideNote(120)); }, {}},
        Case{"ARowAsWideAsItsList",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(listWithPlacedRow(false)); }, {}},
        Case{"AShortPathWhole",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(pathField(QStringLiteral("/home/reader/.ssh/id_ed25519"))); },
             {}},
        // One message said in two places at once: a status line and a footer, a status
        // line and a banner. A name (the window's title) shown again in a header is not a
        // message.
        Case{"TheSameCountInTheStatusLineAndTheFooter",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(namedLabel(QStringLiteral("statusLine"), QStringLiteral("36 rows · 1 ms")));
                 layout->addWidget(namedLabel(QStringLiteral("footer"), QStringLiteral("36 rows · 1 ms")));
             },
             QStringLiteral("shows \"36 rows · 1 ms\" 2 times at once (statusLine, footer)")},
        Case{"AnErrorInTheStatusLineAndABanner",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(namedLabel(QStringLiteral("statusLine"), QStringLiteral("Error: no such table: book")));
                 layout->addWidget(namedLabel(QStringLiteral("banner"), QStringLiteral("no such table: book")));
             },
             QStringLiteral("shows \"no such table: book\" 2 times at once (statusLine, banner)")},
        Case{"TwoDifferentMessages",
             [](QWidget *, QVBoxLayout *layout) {
                 layout->addWidget(namedLabel(QStringLiteral("statusLine"), QStringLiteral("36 rows · 1 ms")));
                 layout->addWidget(namedLabel(QStringLiteral("footer"), QStringLiteral("1-10 of 36 records")));
                 layout->addWidget(namedLabel(QStringLiteral("title"), QStringLiteral("Bookshop (SQLite)")));
                 layout->addWidget(namedLabel(QStringLiteral("header"), QStringLiteral("Bookshop (SQLite)")));
             },
             {}},
        // A bar whose rows of buttons wrap onto three lines in a narrow window, and one
        // whose least needed button keeps its words while the commands dropped theirs.
        Case{"ABarStackedOnThreeLines",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(toolbarOfRows(120)); },
             QStringLiteral("toolbar: stacks its controls on")},
        Case{"ABarOnOneLine", [](QWidget *, QVBoxLayout *layout) { layout->addWidget(toolbarOfRows(0)); }, {}},
        Case{"ABarDroppingTheWordsOfSomeButtons",
             [](QWidget *window, QVBoxLayout *layout) { layout->addWidget(barOfButtons(window, {true, false, false})); },
             QStringLiteral("bar: shows the words of \"Export Diagnostics\" while \"Run\", \"Panel\", which keep theirs longer")},
        Case{"ABarDroppingTheWordsOfItsLeastNeededButtonFirst",
             [](QWidget *window, QVBoxLayout *layout) { layout->addWidget(barOfButtons(window, {false, true, true})); },
             {}},
        Case{"ABarDroppingTheWordsOfAllButtons",
             [](QWidget *window, QVBoxLayout *layout) { layout->addWidget(barOfButtons(window, {false, false, false})); },
             {}},
        Case{"ABarRankingNoneOfItsButtonsBeforeAnother",
             [](QWidget *window, QVBoxLayout *layout) { layout->addWidget(barOfButtons(window, {true, false, true}, false)); },
             {}},
        // A tab's row of push buttons: Format (priority 0) keeping its word while Run
        // (priority 2) shows its symbol alone is out of turn; the other way round is not.
        Case{"ARowOfPushButtonsKeepingTheLeastNeededWord",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(rowOfPushButtons(true)); },
             QStringLiteral("commands: shows the words of \"Format\" while \"Run\"")},
        Case{"ARowOfPushButtonsGivingUpTheLeastNeededWordFirst",
             [](QWidget *, QVBoxLayout *layout) { layout->addWidget(rowOfPushButtons(false)); }, {}},
        Case{"ALightSymbolOnADarkBar",
             [](QWidget *, QVBoxLayout *layout) {
                 auto *bar = filled(new QWidget, QColor(0x20, 0x20, 0x20));
                 auto *row = new QHBoxLayout(bar);
                 row->addWidget(toolButton(bar, squareIcon(QColor(0xee, 0xee, 0xee)), Qt::ToolButtonIconOnly));
                 layout->addWidget(bar);
             },
             {}}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A sheet whose form is taller than the size it opens with shows a scroll bar; the same
// form in a sheet of room enough does not.
TEST(LayoutCheck, ASheetThatScrollsAtItsOpeningSize)
{
    for (const int height : {120, 600}) {
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *form = new QWidget;
        form->setMinimumSize(200, 400);
        area->setWidget(form);
        auto *layout = new QVBoxLayout(&sheet);
        layout->addWidget(area);
        sheet.resize(300, height);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QStringList problems = layoutProblems(&sheet);
        if (height == 120) {
            ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Sheet › ")));
            EXPECT_TRUE(problems[0].contains(QStringLiteral("needs a vertical scroll bar"))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A form taller than the window a sheet opens over scrolls inside a sheet as tall as the
// window allows: that is how it shows whole, not a sheet opened too small. A shorter
// sheet over the same window still counts.
TEST(LayoutCheck, ASheetAsTallAsItsWindowAllowsMayScroll)
{
    QWidget window;
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const int height : {200, 300}) {
        SCOPED_TRACE(height);
        QDialog sheet(&window);
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *form = new QWidget;
        form->setMinimumSize(200, 400);
        area->setWidget(form);
        auto *layout = new QVBoxLayout(&sheet);
        layout->addWidget(area);
        sheet.resize(300, height);
        sheet.move(window.frameGeometry().topLeft());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QStringList problems = layoutProblems(&sheet);
        if (height == 200) {
            ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("needs a vertical scroll bar"))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A sheet kept over its window that hangs below the window's bottom is told; the same
// sheet lying over the window is not.
// A sheet is a child of its window but shows apart from it: its buttons are not the
// window's neighbours, however they line up on the screen.
TEST(LayoutCheck, ASheetsButtonsAreNotTheWindowsNeighbours)
{
    QWidget window;
    window.setGeometry(0, 0, 600, 300);
    auto *row = new QHBoxLayout(&window);
    auto *own = new QPushButton(QStringLiteral("Retry"));
    row->addWidget(own);
    row->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *choose = new QPushButton(QStringLiteral("Choose…"));
    layout->addWidget(choose);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QPoint besideOwn = own->mapToGlobal(QPoint(own->width(), 0));
    sheet.move(sheet.pos() + besideOwn - choose->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return choose->mapToGlobal(QPoint(0, 0)) == besideOwn; }));

    QStringList problems = layoutProblems(&window);
    problems += layoutProblems(&sheet);
    for (const QString &problem : std::as_const(problems))
        EXPECT_FALSE(problem.contains(QStringLiteral("px from"))) << problem.toStdString();
}

TEST(LayoutCheck, ASheetRunningPastItsWindow)
{
    QWidget window;
    window.setGeometry(0, 0, 600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet(&window);
    sheet.setWindowTitle(QStringLiteral("Sheet"));
    auto *layout = new QVBoxLayout(&sheet);
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    layout->addWidget(content);
    keepOverWindow(sheet, window);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        problems = layoutProblems(&sheet);
        return problems.isEmpty();
    })) << problems.join(QLatin1Char('\n')).toStdString();

    // Dragged down by hand: nothing places it back until it changes size.
    sheet.move(sheet.frameGeometry().left(), window.frameGeometry().bottom() - 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.frameGeometry().bottom() > window.frameGeometry().bottom(); }));
    problems = layoutProblems(&sheet);
    ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("runs past the window it belongs to"))) << problems[0].toStdString();
}

// A sheet moved past the edge of its screen hides what lies beyond (often its buttons);
// inside the screen it is whole.
TEST(LayoutCheck, ASheetRunningPastTheEdgeOfItsScreen)
{
    for (const bool pastTheEdge : {false, true}) {
        SCOPED_TRACE(pastTheEdge ? "past the edge" : "inside");
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *layout = new QVBoxLayout(&sheet);
        auto *content = new QWidget;
        content->setFixedSize(300, 200);
        layout->addWidget(content);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QRect screen = sheet.screen()->availableGeometry();
        sheet.move(pastTheEdge ? QPoint(screen.right() - 100, screen.top() + 20) : screen.topLeft() + QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(sheet.frameGeometry()) != pastTheEdge; }));
        const QStringList problems = layoutProblems(&sheet);
        if (pastTheEdge) {
            ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("runs past the edge of the screen"))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A text box in a sheet that keeps its scroll bar for one line shows a bar with nothing
// to scroll; the same box scrolling a long text does not count.
TEST(LayoutCheck, ASheetShowingAScrollBarWithNothingToScroll)
{
    for (const int lines : {1, 200}) {
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *box = new QPlainTextEdit(QStringList(lines, QStringLiteral("DELETE FROM books")).join(u'\n'));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto *layout = new QVBoxLayout(&sheet);
        layout->addWidget(box);
        sheet.resize(400, 200);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QStringList problems = layoutProblems(&sheet);
        if (lines == 1) {
            ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("vertical scroll bar with nothing to scroll")))
                << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A statement longer than its box in a sheet: unwrapped, it runs past the box behind a
// horizontal scroll bar; wrapped across the box, it reads whole; a box that keeps its
// lines whole on purpose (statements as they run) scrolls sideways by design.
TEST(LayoutCheck, ASheetWhoseTextBoxScrollsSideways)
{
    enum class Lines { unwrapped, wrapped, keptWhole };
    for (const Lines lines : {Lines::unwrapped, Lines::wrapped, Lines::keptWhole}) {
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *box = new QPlainTextEdit(QStringLiteral("UPDATE \"sales\".\"order_lines\" SET \"note\" = 'fragile' "
                                                      "WHERE \"order_id\" = '1000' AND \"line_no\" = '1';"));
        if (lines == Lines::keptWhole)
            WidgetFacts::keepLinesWhole(*box);
        else
            box->setLineWrapMode(lines == Lines::wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        auto *layout = new QVBoxLayout(&sheet);
        layout->addWidget(box);
        sheet.resize(300, 200);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_EQ(box->horizontalScrollBar()->maximum() > 0, lines != Lines::wrapped);
        const QStringList problems = layoutProblems(&sheet);
        if (lines == Lines::unwrapped) {
            ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("runs past its width"))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << int(lines) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace

// A popover opened under a control near its window's right edge that runs past the
// window, and one that lies over a pane of labels beside the view it opens over, are
// told; the same popover kept over its view is not.
TEST(LayoutCheck, APopoverPastItsWindowOrOverControlsBesideItsView)
{
    QWidget window;
    window.setGeometry(0, 0, 800, 500);
    auto *columns = new QHBoxLayout(&window);
    auto *grid = new QTableView;
    grid->setObjectName(QStringLiteral("grid"));
    columns->addWidget(grid, 1);
    auto *pane = new QLabel(QStringLiteral("Inspector"));
    pane->setObjectName(QStringLiteral("inspector"));
    pane->setFixedWidth(250);
    columns->addWidget(pane);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *anchor = new QWidget(grid->viewport());
    anchor->setGeometry(10, 10, 80, 20);
    anchor->show();

    const QRect gridRect(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    const struct {
        const char *name;
        QPoint at;
        QString told;
    } cases[] = {
        {"over its view", gridRect.topLeft() + QPoint(10, 40), QString()},
        {"over the pane beside", QPoint(gridRect.right() - 100, gridRect.top() + 40), QStringLiteral("lies over inspector")},
        {"past the window", QPoint(window.frameGeometry().right() - 100, gridRect.top() + 40),
         QStringLiteral("runs past the window it opens over")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFrame popover(anchor, Qt::Popup);
        popover.setWindowTitle(QStringLiteral("Picker"));
        popover.resize(200, 150);
        popover.move(c.at);
        popover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
        const QStringList problems = layoutProblems(&popover);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(problems.join(u'\n').contains(c.told)) << problems.join(u'\n').toStdString();
        }
        popover.close();
    }
}

// A popover marked as opening over another pane may cover that pane and nothing else.
TEST(LayoutCheck, APopoverMarkedToOpenOverAPane)
{
    QWidget window;
    window.setGeometry(0, 0, 800, 500);
    auto *columns = new QHBoxLayout(&window);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("tables"));
    list->addItems({QStringLiteral("authors"), QStringLiteral("books")});
    list->setFixedWidth(250);
    columns->addWidget(list);
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("detail"));
    auto *inside = new QVBoxLayout(detail);
    inside->addWidget(new QPushButton(QStringLiteral("Refresh")));
    inside->addWidget(new QTableView, 1);
    columns->addWidget(detail, 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint detailAt = detail->mapToGlobal(QPoint(0, 0));
    for (const bool besideTheList : {true, false}) {
        SCOPED_TRACE(besideTheList ? "beside the list" : "over the list");
        QFrame popover(list, Qt::Popup);
        WidgetFacts::setPopoverArea(popover, detail);
        popover.resize(300, 200);
        popover.move(besideTheList ? detailAt : detailAt - QPoint(150, 0));
        popover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
        const QStringList problems = layoutProblems(&popover);
        if (besideTheList)
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("lies over tables"))) << problems.join(u'\n').toStdString();
        popover.close();
    }
}

// A name shortened to a few letters while its label, or its row, has room for more is
// told; shortened to the room there is, it is not.
TEST(LayoutCheck, ATextShortenedWhileItsRowHasRoom)
{
    const QString name = QStringLiteral("Reporting (no saved password)");
    for (const bool roomLeft : {true, false}) {
        SCOPED_TRACE(roomLeft ? "room left" : "no room");
        QWidget window;
        window.setWindowTitle(QStringLiteral("Sidebar"));
        auto *row = new QHBoxLayout(&window);
        auto *label = new ElidedLabel(Qt::ElideMiddle);
        label->setObjectName(QStringLiteral("name"));
        label->setFullText(name);
        row->addWidget(label, 1);
        auto *chevron = new QToolButton;
        chevron->setIcon(squareIcon(Qt::black));
        chevron->setToolTip(QStringLiteral("Switch connection"));
        row->addWidget(chevron);
        const int full = label->sizeHint().width();
        window.resize(full / 2, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (roomLeft) // elided for a width it no longer has
            label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, full / 5));
        const QStringList problems = layoutProblems(&window);
        if (roomLeft) {
            ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("name: shortened to"))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
    }
}

// A dialog narrower than its title loses part of it to the window manager.
TEST(LayoutCheck, ADialogNarrowerThanItsTitle)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Terminate session 6116 on the reporting replica?"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Terminate?")));
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        dialog.setFixedWidth(wide ? titleBarWidth(dialog) + 10 : 120);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QStringList problems = layoutProblems(&dialog);
        if (wide)
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("its title needs"))) << problems.join(u'\n').toStdString();
    }
}

// A context menu opened near the bottom of its window that hangs below the window is
// told; the same menu opened where it fits is not.
TEST(LayoutCheck, AMenuRunningPastItsWindow)
{
    QWidget window;
    window.setGeometry(100, 100, 600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool nearTheBottom : {true, false}) {
        SCOPED_TRACE(nearTheBottom ? "near the bottom" : "near the top");
        QMenu menu(&window);
        menu.setObjectName(QStringLiteral("historyMenu"));
        for (int i = 0; i < 8; ++i)
            menu.addAction(QStringLiteral("Action %1").arg(i));
        const QRect frame = window.frameGeometry();
        menu.popup(nearTheBottom ? QPoint(frame.left() + 50, frame.bottom() - 20) : frame.topLeft() + QPoint(50, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QStringList problems = layoutProblems(&menu);
        if (nearTheBottom)
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("runs past the window it opens from")))
                << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        menu.close();
    }
}

// A sheet as tall as the room over a window of its first size hides all of the window; a
// sheet of half that height does not.
TEST(LayoutCheck, ASheetAsTallAsItsWindowAtTheWindowsFirstSize)
{
    QWidget window;
    window.setGeometry(0, 0, 1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall ? "tall" : "half");
        QDialog sheet(&window);
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *layout = new QVBoxLayout(&sheet);
        auto *content = new QWidget;
        content->setFixedSize(400, tall ? roomOverWindow(window).height() - 20 : roomOverWindow(window).height() / 2);
        layout->addWidget(content);
        keepOverWindow(sheet, window);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QStringList problems = layoutProblems(&sheet);
        if (tall)
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("as tall as its window"))) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// A sheet that jumps shorter after it settled (a choice hid part of its form) is told;
// one that keeps its height is not.
TEST(LayoutCheck, ASheetThatShrankSinceItSettled)
{
    for (const bool shrinks : {true, false}) {
        SCOPED_TRACE(shrinks ? "shrinks" : "keeps its height");
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Sheet"));
        auto *layout = new QVBoxLayout(&sheet);
        auto *agent = new QLabel(QStringLiteral("Agent"));
        auto *keyFile = new QWidget;
        keyFile->setFixedSize(300, 120);
        layout->addWidget(agent);
        layout->addWidget(keyFile);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        noteSettledWindows();
        if (shrinks)
            keyFile->hide();
        QTest::qWait(50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shrinks || sheet.height() < 100; }));
        const QStringList problems = layoutProblems(&sheet);
        if (shrinks)
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("shrank from"))) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// A button whose click shows a bar above it moves from under the pointer, and the check
// says so, also when the click builds the button's row again under the bar; a button that
// keeps its place, or swaps with another in its place, is not told, nor one moved by a
// key pressed after the click.
TEST(LayoutCheck, AButtonThatMovedFromUnderThePointerThatPressedIt)
{
    enum class Click { showsABarAbove, rebuildsUnderABar, keepsTheBarsRoom, swaps, thenAKey };
    struct Case {
        const char *name;
        Click click;
        bool told;
    };
    const Case cases[] = {
        {"a bar shows above the button", Click::showsABarAbove, true},
        {"the button is built again under a bar", Click::rebuildsUnderABar, true},
        {"the bar keeps its room", Click::keepsTheBarsRoom, false},
        {"the button swaps with another in its place", Click::swaps, false},
        {"a key after the click shows the bar", Click::thenAKey, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Results"));
        auto *column = new QVBoxLayout(&window);
        auto *bar = new QLabel(QStringLiteral("3 rows · 1 ms"));
        bar->setObjectName(QStringLiteral("statusBar"));
        QSizePolicy policy = bar->sizePolicy();
        policy.setRetainSizeWhenHidden(c.click == Click::keepsTheBarsRoom);
        bar->setSizePolicy(policy);
        auto *row = new QHBoxLayout;
        auto *chart = new QPushButton(QStringLiteral("Chart"));
        chart->setObjectName(QStringLiteral("chart"));
        auto *grid = new QPushButton(QStringLiteral("Grid"));
        grid->setObjectName(QStringLiteral("grid"));
        QSizePolicy keeps = grid->sizePolicy();
        keeps.setRetainSizeWhenHidden(true);
        grid->setSizePolicy(keeps);
        row->addWidget(chart);
        row->addWidget(grid);
        row->addStretch(1);
        grid->hide();
        column->addWidget(bar);
        column->addLayout(row);
        column->addStretch(1);
        bar->hide();
        QObject::connect(chart, &QPushButton::clicked, &window, [&] {
            if (c.click == Click::swaps) {
                chart->hide();
                grid->show();
            } else if (c.click == Click::rebuildsUnderABar) {
                chart->deleteLater();
                auto *again = new QPushButton(QStringLiteral("Chart"));
                again->setObjectName(QStringLiteral("chart"));
                row->insertWidget(0, again);
                bar->show();
            } else if (c.click != Click::thenAKey) {
                bar->show();
            }
        });
        window.resize(400, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(chart, Qt::LeftButton);
        if (c.click == Click::thenAKey) {
            QTest::keyClick(&window, Qt::Key_B);
            bar->show();
        }
        QTest::qWait(50);
        const QStringList problems = layoutProblems(&window);
        if (c.told)
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("chart: moved"))) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// A status line that appears above the editor the user types in pushes its lines down;
// one that keeps its room, shown or not, leaves the editor where it was.
TEST(LayoutCheck, AnEditorPushedDownByALineThatAppeared)
{
    for (const bool keepsRoom : {false, true}) {
        SCOPED_TRACE(keepsRoom ? "keeps its room" : "appears");
        QWidget window;
        window.setWindowTitle(QStringLiteral("Query"));
        auto *layout = new QVBoxLayout(&window);
        auto *status = new QLabel(QStringLiteral("36 rows · 1 ms"));
        status->setObjectName(QStringLiteral("statusLine"));
        QSizePolicy policy = status->sizePolicy();
        policy.setRetainSizeWhenHidden(keepsRoom);
        status->setSizePolicy(policy);
        auto *editor = new QPlainTextEdit(QStringLiteral("SELECT * FROM books;"));
        editor->setObjectName(QStringLiteral("sqlEditor"));
        layout->addWidget(status);
        layout->addWidget(editor);
        status->hide();
        window.resize(500, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        editor->setFocus();
        noteSettledWindows();
        status->show();
        QTest::qWait(50);
        const QStringList problems = layoutProblems(&window);
        if (keepsRoom)
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("sqlEditor: moved"))) << problems.join(u'\n').toStdString();
    }
}

// A log that asks for the room of the tallest of a pane's modes.
class ModesLog : public QListWidget {
public:
    explicit ModesLog(int ideal) : m_ideal(ideal) {}
    QSize sizeHint() const override { return {QListWidget::sizeHint().width(), std::max(m_ideal, 0)}; }

private:
    int m_ideal;
};

// Results cut to a few rows while a pane under them holds one line in all its height are
// told; results given the room, the pane kept short, are not; nor is a pane kept at the
// least it asks for, which has no room to give, or at the height it asks for.
TEST(LayoutCheck, AFewRowsOfResultsBesideAnIdlePane)
{
    struct Case {
        const char *name;
        QList<int> sizes;
        int paneLeast;
        int paneIdeal;
        bool told;
    };
    const Case cases[] = {
        {"pane first", {110, 290}, 0, 0, true},
        {"pane taller than it asks to be", {110, 290}, 0, 150, true},
        {"results first", {330, 70}, 0, 0, false},
        {"pane at its least", {110, 290}, 290, 0, false},
        {"pane as tall as it asks to be", {110, 290}, 0, 290, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Query"));
        auto *layout = new QVBoxLayout(&window);
        auto *split = new QSplitter(Qt::Vertical);
        auto *grid = new QTableView;
        grid->setObjectName(QStringLiteral("grid"));
        auto *model = new QStandardItemModel(40, 2, grid);
        for (int row = 0; row < 40; ++row)
            model->setItem(row, 0, new QStandardItem(QStringLiteral("Volume %1").arg(row)));
        grid->setModel(model);
        auto *messages = new ModesLog(c.paneIdeal);
        messages->setObjectName(QStringLiteral("messages"));
        messages->addItem(QStringLiteral("Connected to SQLite 3.40.1"));
        messages->setMinimumHeight(c.paneLeast);
        split->addWidget(grid);
        split->addWidget(messages);
        layout->addWidget(split);
        window.resize(500, 420);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        split->setSizes(c.sizes);
        QTest::qWait(50);
        const QStringList problems = layoutProblems(&window);
        if (c.told)
            EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("messages keeps"))) << problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}
