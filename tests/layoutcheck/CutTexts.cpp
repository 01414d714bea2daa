#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/PathField.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/WidgetFacts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace marlox::layoutcheck {

namespace {

// A text shortened on purpose shows where it was shortened: a wrapped statement held to
// its last lines ended "…FROM", as if the statement ended there.
QString cutWithoutEllipsisProblem(const QLabel *label)
{
    if (label->text().isEmpty() || !WidgetFacts::isShortenedOnPurpose(*label) || label->text().contains(QChar(0x2026)))
        return {};
    const QRect room = label->contentsRect();
    bool cut = label->wordWrap() && label->heightForWidth(label->width()) > label->height() + kSlack;
    // A text set on lines of its own (a name shortened on two) is cut where one of them is.
    for (const QString &line : label->text().split(u'\n'))
        cut = cut || (!label->wordWrap() && label->fontMetrics().horizontalAdvance(line) > room.width() + kSlack);
    if (!cut)
        return {};
    return QStringLiteral("is cut without an ellipsis (\"%1\")").arg(shortText(label->text()));
}

QString labelProblem(const QLabel *label)
{
    // A text read as markup is told as such (Reading.cpp).
    if (label->text().isEmpty() || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))
        || WidgetFacts::isShortenedOnPurpose(*label))
        return {};
    const QSize hint = label->sizeHint();
    if (label->wordWrap() || showsRichText(label)) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kSlack)
            return QStringLiteral("text needs %1 px of height, has %2 (\"%3\")")
                .arg(needed).arg(label->height()).arg(shortText(label->text()));
        if (!label->wordWrap() && hint.width() > label->width() + kSlack)
            return QStringLiteral("text needs %1 px, has %2 (\"%3\")")
                .arg(hint.width()).arg(label->width()).arg(shortText(label->text()));
        return {};
    }
    if (hint.width() > label->width() + kSlack || hint.height() > label->height() + kSlack)
        return QStringLiteral("text needs %1×%2 px, has %3×%4 (\"%5\")")
            .arg(hint.width()).arg(hint.height()).arg(label->width()).arg(label->height()).arg(shortText(label->text()));
    return {};
}

// The width a push button's label and symbol take, without the style's minimum width for
// buttons, which a narrow button may rightly fall below.
int pushButtonContentWidth(const QPushButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    int width = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    return width + margin;
}

QString buttonTextProblem(const QAbstractButton *button)
{
    if (button->text().isEmpty() || WidgetFacts::isShortenedOnPurpose(*button))
        return {};
    int needed = 0;
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        needed = pushButtonContentWidth(push);
    else if (const auto *tool = qobject_cast<const QToolButton *>(button))
        needed = effectiveStyle(tool) == Qt::ToolButtonIconOnly && !tool->icon().isNull() ? 0 : buttonContentWidth(tool) + 4;
    else if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        needed = button->sizeHint().width();
    if (needed > button->width() + kSlack)
        return QStringLiteral("text needs %1 px, has %2 (\"%3\")").arg(needed).arg(button->width()).arg(shortText(button->text()));
    return {};
}

// A field not being typed in whose value is wider than it and scrolled to its end: the
// reader sees a tail ("…p/marlox-key") where the start names the value.
QString fieldShowsEndProblem(const QLineEdit *edit, const QWidget *window)
{
    // A path field shows its path shortened in the middle, wherever its cursor stands.
    if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal || window->focusWidget() == edit
        || edit->cursorPosition() == 0 || qobject_cast<const PathField *>(edit))
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins());
    // Qt keeps two pixels either side of a line edit's text.
    const int shown = room.width() - 4;
    const QString text = edit->displayText();
    if (edit->fontMetrics().horizontalAdvance(text.left(edit->cursorPosition())) <= shown)
        return {};
    return QStringLiteral("shows the end of its value, not its start (\"%1\")").arg(shortText(text));
}

// An empty field whose placeholder its row cut: "Search hist…" no longer says what the
// field is for. Qt elides a placeholder a single pixel short of room, in the room its
// margins and the buttons at its sides leave (a hidden clear button keeps its room).
QString cutPlaceholderProblem(const QLineEdit *edit)
{
    const QString placeholder = edit->placeholderText();
    if (!edit->text().isEmpty() || placeholder.isEmpty())
        return {};
    const QStyle *style = edit->style();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
    // Each side button takes its symbol, Qt's 6 px about it and the style's margin.
    const int perButton = style->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, edit) + 6
        + style->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, edit);
    int buttons = 0;
    for (const QToolButton *side : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        buttons += side->isVisibleTo(edit) ? 1 : 0;
    const QFontMetrics metrics = edit->fontMetrics();
    // Qt keeps two pixels either side of the text, and room for a letter leaning left.
    const int shown = room.width() - buttons * perButton - 4 - std::max(0, -metrics.minLeftBearing());
    const int needed = metrics.horizontalAdvance(placeholder);
    if (needed <= shown)
        return {};
    return QStringLiteral("cuts its placeholder to %1 px of the %2 it needs (\"%3\")")
        .arg(shown)
        .arg(needed)
        .arg(shortText(placeholder));
}

// A field its row squeezed to a sliver of the width it asks for, too narrow for its
// value: the reader sees a few letters of it ("ong" for "long"), typing or not. A field
// in a table's cell takes the cell's width.
QString squeezedFieldProblem(const QLineEdit *edit)
{
    if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal
        || qobject_cast<const QAbstractItemView *>(edit->parentWidget() ? edit->parentWidget()->parentWidget() : nullptr))
        return {};
    const int asks = edit->sizeHint().width();
    const int needs = edit->fontMetrics().horizontalAdvance(edit->displayText());
    if (edit->width() * 2 >= asks || needs <= edit->contentsRect().width())
        return {};
    return QStringLiteral("squeezed to %1 px of the %2 it asks for, too narrow for \"%3\"")
        .arg(edit->width())
        .arg(asks)
        .arg(shortText(edit->displayText()));
}

// A picture (a chart) most of whose labels end in "…": its axis names nothing the reader
// can read. A single cut label among whole ones is a long value, not a crowded axis.
QString cutLabelsProblem(const QGraphicsView *view)
{
    const QGraphicsScene *scene = view->scene();
    if (!scene)
        return {};
    int labels = 0;
    int cut = 0;
    const auto items = scene->items();
    for (const QGraphicsItem *item : items) {
        const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().trimmed().isEmpty())
            continue;
        ++labels;
        const QString shown = text->toPlainText().trimmed();
        if (shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("...")))
            ++cut;
    }
    if (cut < 2 || cut * 2 < labels)
        return {};
    return QStringLiteral("%1 of its %2 labels are cut").arg(cut).arg(labels);
}

// Room a row of controls leaves unused: its width less what its widgets take and the
// gaps between them. Spacers count as unused: they only take what nothing else wants.
int unusedRoom(const QBoxLayout *row)
{
    int used = 0;
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *widget = row->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        used += widget->width();
        ++shown;
    }
    return row->contentsRect().width() - used - std::max(0, shown - 1) * std::max(0, row->spacing());
}

// A text shortened with "…" while more of it would fit: the label itself is wider than
// what it shows, or its row leaves room unused that the label could have taken.
QString shortenedWithRoomProblem(const QLabel *label)
{
    const QString shown = label->text();
    if (!shown.contains(QChar(0x2026)) || !WidgetFacts::isShortenedOnPurpose(*label))
        return {};
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label); elided && elided->fullText() == shown)
        return {};
    // Up to two letters of slack: a shortened text rarely fills its room to the pixel.
    const int slack = 2 * label->fontMetrics().averageCharWidth();
    const int ownRoom = label->contentsRect().width() - label->fontMetrics().horizontalAdvance(shown);
    QWidget *parent = label->parentWidget();
    const QBoxLayout *row = parent ? rowHolding(parent->layout(), label) : nullptr;
    const bool across = row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft);
    const int rowRoom = across ? unusedRoom(row) : 0;
    const int room = std::max(ownRoom, rowRoom);
    if (room <= slack)
        return {};
    return QStringLiteral("shortened to \"%1\" with %2 px of its row unused").arg(shortText(shown)).arg(room);
}

// A label that shows less than its text. Wrapped onto more lines, a text shows whole.
bool shortened(const QLabel *label)
{
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
        return elided->fullText().simplified() != label->text().simplified();
    return label->text().contains(QChar(0x2026)) && WidgetFacts::isShortenedOnPurpose(*label);
}

// A name shortened while its row is wide enough to hold it whole: the controls beside it
// take the room the name needed. A row gives its room to the name first (the controls
// may move to a line of their own), unless the name keeps its row as it is.
QString crowdedOutProblem(const QLabel *label)
{
    if (!shortened(label) || WidgetFacts::keepsItsRow(*label))
        return {};
    QWidget *parent = label->parentWidget();
    const QBoxLayout *row = parent ? rowHolding(parent->layout(), label) : nullptr;
    if (!row || row->direction() == QBoxLayout::TopToBottom || row->direction() == QBoxLayout::BottomToTop)
        return {};
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    const QString whole = elided ? elided->fullText() : label->toolTip();
    const int needed = label->fontMetrics().horizontalAdvance(whole) + 2 * label->margin();
    const int rowWidth = row->contentsRect().width();
    if (whole.isEmpty() || needed > rowWidth)
        return {};
    QStringList others;
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *other = row->itemAt(i)->widget();
        if (other && other != label && other->isVisible() && other->width() > 0)
            others.append(widgetName(other));
    }
    if (others.isEmpty())
        return {};
    return QStringLiteral("shortened to \"%1\" in %2 px of its row's %3, which holds it whole in %4; the rest goes to %5")
        .arg(shortText(label->text()))
        .arg(label->width())
        .arg(rowWidth)
        .arg(needed)
        .arg(others.join(QStringLiteral(", ")));
}

// The form layout in `layout` (or nested in it) that holds `widget` as the label of a field.
const QFormLayout *formLabelling(QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (const auto *form = qobject_cast<const QFormLayout *>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::FieldRole;
        form->getWidgetPosition(const_cast<QWidget *>(widget), &row, &role);
        if (row >= 0 && role == QFormLayout::LabelRole)
            return form;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (const QFormLayout *inner = formLabelling(layout->itemAt(i)->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The words that name a field, cut: they are the program's own and always fit whole, on
// more lines if they must.
QString cutFieldLabelProblem(const QLabel *label)
{
    if (!shortened(label))
        return {};
    QWidget *parent = label->parentWidget();
    if (!label->buddy() && !(parent && formLabelling(parent->layout(), label)))
        return {};
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    return QStringLiteral("the label of a field is cut to \"%1\" (\"%2\")")
        .arg(shortText(label->text()), shortText(elided ? elided->fullText() : label->toolTip()));
}

// A path shortened so that its file's own name is cut, while the name would fit whole
// after the "…": the name is what tells one file from another.
QString fileNameCutProblem(const QLineEdit *edit)
{
    const auto *field = qobject_cast<const PathField *>(edit);
    if (!field)
        return {};
    const QString path = field->text();
    const QString shown = field->shownText();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (shown == path || name.isEmpty() || shown.endsWith(name))
        return {};
    const QFontMetrics metrics = field->fontMetrics();
    const QString wholeName = QString(QChar(0x2026)) + QLatin1Char('/') + name;
    if (metrics.horizontalAdvance(wholeName) > metrics.horizontalAdvance(shown) + metrics.averageCharWidth())
        return {};
    return QStringLiteral("cuts the name of its file (\"%1\" for \"%2\")").arg(shortText(shown), shortText(name));
}

// A cell cut short while its table keeps room empty that the cut column could take:
// room in a column wider than its texts and title (an empty References column beside a
// cut default value), or after the last column.
QString cutWithRoomProblem(const QTableView *table)
{
    const QAbstractItemModel *model = table->model();
    const QHeaderView *header = table->horizontalHeader();
    if (!model || model->rowCount(table->rootIndex()) == 0)
        return {};
    // Columns the user moves and sizes (a grid of rows) keep the widths they were fitted
    // to on loading or given by the user: a column that widened as a value grew would
    // move the cells beside it from under the pointer.
    if (header->sectionsMovable())
        return {};
    const QRect sight = table->viewport()->rect();
    const int firstRow = std::max(0, table->rowAt(0));
    const int lastRow = table->rowAt(sight.bottom()) < 0 ? model->rowCount(table->rootIndex()) - 1 : table->rowAt(sight.bottom());
    // Qt's room either side of a cell's text.
    const int padding = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    int spare = std::max(0, sight.width() - header->length());
    struct Cut {
        int lacks;
        QString text;
    };
    QList<Cut> cuts;
    for (int column = 0; column < model->columnCount(table->rootIndex()); ++column) {
        if (table->isColumnHidden(column))
            continue;
        int needed = 0;
        QString widest;
        bool measured = true;
        for (int row = firstRow; row <= std::min(lastRow, firstRow + 100); ++row) {
            const QModelIndex index = model->index(row, column, table->rootIndex());
            if (table->indexWidget(index)) {
                measured = false; // a cell's own widget fits itself
                break;
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QVariant font = index.data(Qt::FontRole);
            int width = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : table->font()).horizontalAdvance(text)
                + padding;
            if (!index.data(Qt::DecorationRole).isNull())
                width += table->iconSize().width() + 4;
            if (width > needed) {
                needed = width;
                widest = text;
            }
        }
        if (!measured)
            continue;
        const int width = header->sectionSize(column);
        if (needed > width + kSlack)
            cuts.append({needed - width, widest});
        else
            spare += std::max(0, width - std::max(needed, header->sectionSizeHint(column)));
    }
    for (const Cut &cut : std::as_const(cuts)) {
        if (cut.lacks <= spare)
            return QStringLiteral("cuts \"%1\" by %2 px while it keeps %3 px empty").arg(shortText(cut.text)).arg(cut.lacks).arg(spare);
    }
    return {};
}

// A dialog narrower than its title: the window manager cuts the title ("Terminat… on
// 6116?") while the dialog could as well be wider.
QString titleCutProblem(const QWidget *dialog)
{
    const QString title = dialog->windowTitle();
    if (!qobject_cast<const QDialog *>(dialog) || title.isEmpty())
        return {};
    const int needed = titleBarWidth(*dialog);
    if (needed <= dialog->frameGeometry().width())
        return {};
    return QStringLiteral("its title needs %1 px, has %2 (\"%3\")")
        .arg(needed).arg(dialog->frameGeometry().width()).arg(shortText(title));
}

} // namespace

namespace cutTexts {

void lookAt(QWidget *widget, const Look &look, Findings &found)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        found.about(label, labelProblem(label));
        found.about(label, cutWithoutEllipsisProblem(label));
        found.about(label, shortenedWithRoomProblem(label));
        found.about(label, crowdedOutProblem(label));
        found.about(label, cutFieldLabelProblem(label));
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        found.about(button, buttonTextProblem(button));
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        found.about(edit, fieldShowsEndProblem(edit, look.window));
        found.about(edit, squeezedFieldProblem(edit));
        found.about(edit, cutPlaceholderProblem(edit));
        found.about(edit, fileNameCutProblem(edit));
    }
    if (const auto *view = qobject_cast<const QGraphicsView *>(widget))
        found.about(view, cutLabelsProblem(view));
    if (const auto *table = qobject_cast<const QTableView *>(widget))
        found.about(table, cutWithRoomProblem(table));
}

void lookAtWindow(QWidget *window, Findings &found)
{
    // The main window is where the user put it; sheets and popovers are placed by us.
    if (isSheetOrPopover(window))
        found.add(titleCutProblem(window));
}

} // namespace cutTexts

} // namespace marlox::layoutcheck
