#include "views/shared/PaintedText.h"

#include "views/shared/SystemColors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <limits>

namespace marlox::PaintedText {

namespace {

// More items than a window shows at once: a list that holds millions stops here.
constexpr int kMostItems = 400;
// Room a style keeps between a tool button's edge and its label.
constexpr int kToolButtonFrame = 3;

QRect inWindow(const QWidget *widget, const QWidget *window, const QRect &area)
{
    return area.translated(widget->mapTo(window, QPoint(0, 0)));
}

// Whether `area` of `widget` shows whole: no widget it lies in (a scrolled view, a
// viewport) cuts any of it off. A text half scrolled away may show none of its strokes.
bool wholeInSight(const QWidget *widget, const QWidget *window, const QRect &area)
{
    const QRect placed = inWindow(widget, window, area);
    for (const QWidget *up = widget; up && up != window; up = up->parentWidget()) {
        if (!inWindow(up, window, up->rect()).contains(placed))
            return false;
    }
    return true;
}

// Above this a text reads, whatever its strokes' coverage.
constexpr double kReadable = 4.5;
// A stroke's fullest pixels, counted from the fullest: a strike or an underline drawn
// across a glyph may hide its very fullest one.
constexpr int kFullestRank = 3;

void addLabel(const QLabel *label, const QWidget *window, QList<Shown> &texts)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    if (!wholeInSight(label, window, label->contentsRect()))
        return;
    texts.append({label->text(), label->font(), inWindow(label, window, label->contentsRect())});
}

Qt::ToolButtonStyle styleOf(const QToolButton *button)
{
    if (button->toolButtonStyle() != Qt::ToolButtonFollowStyle)
        return button->toolButtonStyle();
    return Qt::ToolButtonStyle(button->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, button));
}

// The band of `contents` a label takes when a style centres the symbol and the label
// beside it as one block: the symbol's pixels are not the label's.
QRect besideSymbol(const QAbstractButton *button, const QRect &contents, const QString &text)
{
    if (button->icon().isNull())
        return contents;
    const int textWidth = button->fontMetrics().horizontalAdvance(text);
    const int iconWidth = button->iconSize().width() + 4;
    const int left = contents.center().x() - (iconWidth + textWidth) / 2 + iconWidth;
    return QRect(left - 1, contents.top(), textWidth + 2, contents.height()).intersected(contents);
}

void addButton(const QAbstractButton *button, const QWidget *window, QList<Shown> &texts)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    QRect box;
    if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        const Qt::ToolButtonStyle style = styleOf(tool);
        const QRect inside = tool->rect().adjusted(kToolButtonFrame, kToolButtonFrame, -kToolButtonFrame, -kToolButtonFrame);
        if (style == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        if (style == Qt::ToolButtonTextUnderIcon && !tool->icon().isNull())
            box = inside.adjusted(0, inside.height() - tool->fontMetrics().height(), 0, 0);
        else if (style == Qt::ToolButtonTextBesideIcon)
            box = besideSymbol(tool, inside, text);
        else
            box = inside;
    } else if (qobject_cast<const QCheckBox *>(button)) {
        box = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        box = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        box = besideSymbol(push, button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button), text);
    } else {
        return;
    }
    if (!wholeInSight(button, window, box))
        return;
    texts.append({text, button->font(), inWindow(button, window, box)});
}

// The items of a view in sight, row by row: a table's visible cells, a tree's expanded
// rows, a list's rows.
QModelIndexList itemsInSight(const QAbstractItemView *view)
{
    QModelIndexList items;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return items;
    const QRect sight = view->viewport()->rect();
    const auto visible = [&](const QModelIndex &index) { return view->visualRect(index).intersects(sight); };
    if (const auto *table = qobject_cast<const QTableView *>(view)) {
        const int firstRow = std::max(0, table->rowAt(0));
        const int lastRow = table->rowAt(sight.bottom()) < 0 ? model->rowCount(view->rootIndex()) - 1 : table->rowAt(sight.bottom());
        const int firstColumn = std::max(0, table->columnAt(0));
        const int lastColumn =
            table->columnAt(sight.right()) < 0 ? model->columnCount(view->rootIndex()) - 1 : table->columnAt(sight.right());
        for (int row = firstRow; row <= lastRow && items.size() < kMostItems; ++row) {
            if (table->isRowHidden(row))
                continue;
            for (int column = firstColumn; column <= lastColumn; ++column) {
                if (!table->isColumnHidden(column))
                    items.append(model->index(row, column, view->rootIndex()));
            }
        }
        return items;
    }
    if (const auto *tree = qobject_cast<const QTreeView *>(view)) {
        const int columns = model->columnCount(view->rootIndex());
        for (QModelIndex row = tree->indexAt(QPoint(1, 1)); row.isValid() && items.size() < kMostItems; row = tree->indexBelow(row)) {
            if (!visible(row))
                break;
            for (int column = 0; column < columns; ++column) {
                const QModelIndex cell = row.siblingAtColumn(column);
                if (!tree->isColumnHidden(column) && visible(cell))
                    items.append(cell);
            }
        }
        return items;
    }
    const auto *list = qobject_cast<const QListView *>(view);
    const int column = list ? list->modelColumn() : 0;
    const int rows = std::min(model->rowCount(view->rootIndex()), kMostItems);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, column, view->rootIndex());
        if (visible(index))
            items.append(index);
    }
    return items;
}

void addItems(const QAbstractItemView *view, const QWidget *window, QList<Shown> &texts)
{
    // A header paints its sections, not the items of its model.
    if (qobject_cast<const QHeaderView *>(view))
        return;
    const QWidget *viewport = view->viewport();
    const QRect sight = viewport->rect();
    for (const QModelIndex &index : itemsInSight(view)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty() || view->indexWidget(index))
            continue;
        QRect box = view->visualRect(index);
        if (!sight.contains(box) || !wholeInSight(viewport, window, box))
            continue;
        // The item's symbol stands before its text.
        if (!index.data(Qt::DecorationRole).isNull())
            box.setLeft(box.left() + view->iconSize().width() + 4);
        if (box.width() < 4 || box.height() < 4)
            continue;
        const QVariant font = index.data(Qt::FontRole);
        texts.append({text, font.canConvert<QFont>() ? font.value<QFont>() : view->font(), inWindow(viewport, window, box)});
    }
}

// The stretch of a text box's line that `cursor` selects, when it lies on one line.
QRect selectionBox(const QWidget *viewport, QTextCursor cursor, const std::function<QRect(const QTextCursor &)> &rectOf)
{
    QTextCursor start = cursor;
    start.setPosition(cursor.selectionStart());
    QTextCursor end = cursor;
    end.setPosition(cursor.selectionEnd());
    const QRect from = rectOf(start);
    const QRect to = rectOf(end);
    if (from.top() != to.top())
        return {};
    const QRect box(from.topLeft(), QPoint(to.left(), from.bottom()));
    return viewport->rect().contains(box) ? box : QRect();
}

void addMarkedStretches(const QAbstractScrollArea *area, const QWidget *window, QList<Shown> &texts)
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextCursor cursor;
    std::function<QRect(const QTextCursor &)> rectOf;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(area)) {
        marks = plain->extraSelections();
        cursor = plain->textCursor();
        rectOf = [plain](const QTextCursor &at) { return plain->cursorRect(at); };
    } else if (const auto *rich = qobject_cast<const QTextEdit *>(area)) {
        marks = rich->extraSelections();
        cursor = rich->textCursor();
        rectOf = [rich](const QTextCursor &at) { return rich->cursorRect(at); };
    } else {
        return;
    }
    const QWidget *viewport = area->viewport();
    const auto add = [&](const QTextCursor &stretch) {
        const QString text = stretch.selectedText();
        const QRect box = selectionBox(viewport, stretch, rectOf);
        if (!text.trimmed().isEmpty() && box.width() >= 4 && box.height() >= 4 && wholeInSight(viewport, window, box))
            texts.append({text, area->font(), inWindow(viewport, window, box)});
    };
    for (const QTextEdit::ExtraSelection &mark : std::as_const(marks)) {
        if (mark.cursor.hasSelection() && mark.format.hasProperty(QTextFormat::BackgroundBrush))
            add(mark.cursor);
    }
    if (cursor.hasSelection())
        add(cursor);
}

} // namespace

QList<Shown> textsOf(const QWidget *widget, const QWidget *window)
{
    QList<Shown> texts;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        addLabel(label, window, texts);
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        addButton(button, window, texts);
    else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
        addItems(view, window, texts);
    else if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget))
        addMarkedStretches(area, window, texts);
    texts.removeIf([](const Shown &shown) { return shown.box.isEmpty(); });
    return texts;
}

namespace {

// A pixel this far from the ground belongs to a glyph; a row's own ground this close to
// the box's is a shade of it (a gradient, a tint), not a glyph's stroke.
constexpr double kInked = 1.5;
// Where, among a text's strokes from the faintest, its contrast is read: the strongest
// pixels are the text's colour only where a stem covers them whole, and most of a thin
// letter's strokes show lighter than that.
constexpr double kStrokeRank = 0.85;

struct Row {
    QHash<QRgb, int> counts;
    QRgb ground = 0; // the colour most of the row shows
};

double lightness(QRgb pixel)
{
    return SystemColors::contrastRatio(QColor::fromRgb(pixel), Qt::black);
}

// A text's contrast as its pixels show it. The ground is the colour most of the box
// shows, or a row's own shade of it (a gradient, a tint); rows of another fill on the far
// side of it (a frame's edge) are not the text's. The strokes are the pixels at least
// halfway, in contrast, from their ground to the text's strongest; each is paired with the
// palest ground a glyph stands on, and the text reads as the stroke at kStrokeRank of them.
// Rows in `skipped` (a line drawn across the text) do not count.
double strokeContrast(const QList<Row> &rows, const QList<bool> &skipped, const QColor &boxGround)
{
    const double groundLight = lightness(boxGround.rgb());
    // Which way the text stands from its ground: lighter on a dark ground, darker on a light one.
    double strongest = 1;
    bool lighter = true;
    for (qsizetype at = 0; at < rows.size(); ++at) {
        if (skipped.value(at))
            continue;
        for (auto it = rows.at(at).counts.cbegin(); it != rows.at(at).counts.cend(); ++it) {
            const double value = SystemColors::contrastRatio(QColor::fromRgb(it.key()), boxGround);
            if (value > strongest) {
                strongest = value;
                lighter = lightness(it.key()) > groundLight;
            }
        }
    }
    const auto inTextsWay = [&](QRgb pixel, double from) { return (lightness(pixel) > from) == lighter; };
    QList<std::pair<double, QRgb>> standing;
    QList<QRgb> grounds;
    for (qsizetype at = 0; at < rows.size(); ++at) {
        if (skipped.value(at))
            continue;
        const Row &row = rows.at(at);
        QColor rowGround = boxGround;
        if (SystemColors::contrastRatio(QColor::fromRgb(row.ground), boxGround) < kInked)
            rowGround = QColor::fromRgb(row.ground);
        else if (!inTextsWay(row.ground, groundLight))
            continue; // another fill's edge; a row mostly of ink (a short bold word) keeps the box's ground
        const double rowLight = lightness(rowGround.rgb());
        bool inked = false;
        for (auto it = row.counts.cbegin(); it != row.counts.cend(); ++it) {
            if (!inTextsWay(it.key(), rowLight))
                continue;
            const double value = SystemColors::contrastRatio(QColor::fromRgb(it.key()), rowGround);
            for (int n = 0; n < it.value(); ++n)
                standing.append({value, it.key()});
            inked = inked || value >= kInked;
        }
        if (inked && !grounds.contains(rowGround.rgb()))
            grounds.append(rowGround.rgb());
    }
    if (standing.size() < kFullestRank || grounds.isEmpty())
        return 1;
    std::sort(standing.begin(), standing.end(), std::greater<>());
    const double stroke = std::sqrt(standing.at(kFullestRank - 1).first);
    QList<double> strokes;
    for (const auto &[value, pixel] : std::as_const(standing)) {
        if (value < stroke)
            break;
        double worst = std::numeric_limits<double>::max();
        for (const QRgb ground : std::as_const(grounds))
            worst = std::min(worst, SystemColors::contrastRatio(QColor::fromRgb(pixel), QColor::fromRgb(ground)));
        strokes.append(worst);
    }
    std::sort(strokes.begin(), strokes.end());
    return strokes.at(std::min<qsizetype>(strokes.size() - 1, qsizetype(strokes.size() * kStrokeRank)));
}

} // namespace

double contrastIn(const QImage &shot, const Shown &shown)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect area =
        QRect(QPointF(shown.box.topLeft() * ratio).toPoint(), QSizeF(shown.box.size() * ratio).toSize()).intersected(shot.rect());
    if (area.isEmpty())
        return 1;
    QList<Row> rows;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        Row &row = rows.emplace_back();
        for (int x = area.left(); x <= area.right(); ++x)
            ++row.counts[shot.pixel(x, y) | 0xff000000];
        row.ground = std::max_element(row.counts.cbegin(), row.counts.cend()).key();
        for (auto it = row.counts.cbegin(); it != row.counts.cend(); ++it)
            counts[it.key()] += it.value();
    }
    const QColor ground = QColor::fromRgb(std::max_element(counts.cbegin(), counts.cend()).key());
    const double read = strokeContrast(rows, {}, ground);
    if (read >= kReadable)
        return read;
    // A line drawn across the text (a strike through a row staged for deletion) may be its
    // strongest stroke: the text is read once more without the rows such a line holds.
    const int lineLength = std::max(5, std::min(area.width(), int(QFontMetrics(shown.font).horizontalAdvance(shown.text) * ratio)) / 2);
    QList<bool> lines;
    bool lined = false;
    for (const Row &row : std::as_const(rows)) {
        const bool line = std::any_of(row.counts.keyValueBegin(), row.counts.keyValueEnd(), [&](const auto &entry) {
            return entry.first != row.ground && entry.second >= lineLength;
        });
        lines.append(line);
        lined = lined || line;
    }
    return lined ? std::max(read, strokeContrast(rows, lines, ground)) : read;
}

} // namespace marlox::PaintedText
