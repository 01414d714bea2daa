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
#include <array>
#include <functional>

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

// How `text` covers the pixels it is drawn on alone in `font`, black on white.
struct Coverage {
    // How much of one pixel its stroke covers at its kFullestRank-th fullest pixel: 1 for
    // most texts, less for a short word whose thin strokes fall across pixel edges. Glyphs
    // stand at fractions of a pixel (a right-aligned text, one after a symbol), each
    // fraction covering its pixels differently: the least covered of a few counts.
    double fullest = 1;
    // How many whole pixels its ink adds up to, wherever it stands.
    double area = 0;
};

Coverage coverageOf(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage drawn(std::min(metrics.horizontalAdvance(text), 4000) + 8, metrics.height() + 8, QImage::Format_RGB32);
    Coverage coverage;
    for (const qreal fraction : {0.0, 0.25, 0.5, 0.75}) {
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(4 + fraction, 4 + metrics.ascent()), text);
        painter.end();
        std::array<int, 256> byDarkness{};
        for (int y = 0; y < drawn.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x)
                ++byDarkness[255 - qGray(line[x])];
        }
        int counted = 0;
        for (int darkness = 255; darkness > 0; --darkness) {
            counted += byDarkness[darkness];
            if (counted >= kFullestRank) {
                coverage.fullest = std::min(coverage.fullest, darkness / 255.0);
                break;
            }
        }
        if (fraction == 0) {
            for (int darkness = 1; darkness < 256; ++darkness)
                coverage.area += byDarkness[darkness] * darkness / 255.0;
        }
    }
    return coverage;
}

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

// The ink of a text among `counts` (pixels by colour), as far from `ground` as its
// kFullestRank-th strongest pixel is covered, and its contrast with the ground.
double inkContrast(const QHash<QRgb, int> &counts, const QColor &ground, double coverage)
{
    // The pixels that differ most from the ground, the most first.
    QList<std::pair<double, QRgb>> standing;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        standing.append({SystemColors::contrastRatio(QColor::fromRgb(it.key()), ground), it.key()});
    std::sort(standing.begin(), standing.end(), std::greater<>());
    QColor strongest = ground;
    int counted = 0;
    for (const auto &[value, pixel] : std::as_const(standing)) {
        strongest = QColor::fromRgb(pixel);
        counted += counts.value(pixel);
        if (counted >= kFullestRank)
            break;
    }
    const auto inked = [&](int pixel, int back) { return std::clamp(qRound(back + (pixel - back) / coverage), 0, 255); };
    const QColor ink(inked(strongest.red(), ground.red()), inked(strongest.green(), ground.green()),
                     inked(strongest.blue(), ground.blue()));
    return SystemColors::contrastRatio(ink, ground);
}

// The ink of a text among `counts` whose strokes add up to `area` whole pixels: all it
// moved the box away from the ground, spread over that area. Where no single pixel is
// wholly covered, the sum still holds all of the ink.
double spreadInkContrast(const QHash<QRgb, int> &counts, const QColor &ground, double area)
{
    if (area <= 0)
        return 1;
    double moved[3] = {0, 0, 0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        moved[0] += it.value() * (qRed(it.key()) - ground.red());
        moved[1] += it.value() * (qGreen(it.key()) - ground.green());
        moved[2] += it.value() * (qBlue(it.key()) - ground.blue());
    }
    const auto inked = [&](double sum, int back) { return std::clamp(qRound(back + sum / area), 0, 255); };
    return SystemColors::contrastRatio(
        QColor(inked(moved[0], ground.red()), inked(moved[1], ground.green()), inked(moved[2], ground.blue())), ground);
}

} // namespace

double contrastIn(const QImage &shot, const Shown &shown)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect area =
        QRect(QPointF(shown.box.topLeft() * ratio).toPoint(), QSizeF(shown.box.size() * ratio).toSize()).intersected(shot.rect());
    if (area.isEmpty())
        return 1;
    QHash<QRgb, int> counts;
    QList<QHash<QRgb, int>> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QHash<QRgb, int> &row = rows.emplace_back();
        for (int x = area.left(); x <= area.right(); ++x)
            ++row[shot.pixel(x, y) | 0xff000000];
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            counts[it.key()] += it.value();
    }
    const QRgb groundPixel = std::max_element(counts.cbegin(), counts.cend()).key();
    const QColor ground = QColor::fromRgb(groundPixel);
    // Most texts read well at their pixels' face value; only a faint one is drawn again.
    const double atFaceValue = inkContrast(counts, ground, 1);
    if (atFaceValue >= kReadable)
        return atFaceValue;
    const Coverage coverage = coverageOf(shown.text, shown.font);
    const double read = std::max(inkContrast(counts, ground, coverage.fullest), spreadInkContrast(counts, ground, coverage.area));
    // A line drawn across the text (a strike through a row staged for deletion) may cover
    // its strongest strokes: the text is read once more without the rows such a line holds.
    const int lineLength = std::max(5, std::min(area.width(), int(QFontMetrics(shown.font).horizontalAdvance(shown.text) * ratio)) / 2);
    QHash<QRgb, int> withoutLines;
    bool lined = false;
    for (const QHash<QRgb, int> &row : std::as_const(rows)) {
        const bool line = std::any_of(row.cbegin(), row.cend(), [&](int count) { return count >= lineLength; })
            && std::any_of(row.keyValueBegin(), row.keyValueEnd(),
                           [&](const auto &entry) { return entry.first != groundPixel && entry.second >= lineLength; });
        lined = lined || line;
        if (!line) {
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                withoutLines[it.key()] += it.value();
        }
    }
    if (!lined || withoutLines.isEmpty())
        return read;
    return std::max(read, inkContrast(withoutLines, ground, coverage.fullest));
}

} // namespace marlox::PaintedText
