#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/WidgetFacts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace marlox::layoutcheck {

namespace {

// Below this ratio (WCAG's contrast of relative luminances for graphical objects) a
// symbol fades into its background; text needs more, but a symbol is read by its shape.
constexpr double kMinimumSymbolContrast = 3.0;
// A check box's edge only has to show where the box is, not draw a shape.
constexpr double kMinimumBoxEdgeContrast = 2.0;
// A text field's edge is what tells it from a label (WCAG's contrast for the boundary of
// a control); the window's picture rounds every channel a little.
constexpr double kMinimumFieldEdgeContrast = 3.0 - 0.08;
// The least room between a framed button's edge and what it shows, and between two
// framed buttons side by side: less, and the label reads as touching the frame.
constexpr int kMinimumButtonPadding = 6;
constexpr int kMinimumButtonGap = 4;

// A button that draws its frame at rest. A flat push button or an auto-raised tool
// button shows one only under the pointer; the segments of one choice join on purpose.
bool drawsFrame(const QAbstractButton *button)
{
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return !push->isFlat();
    if (const auto *tool = qobject_cast<const QToolButton *>(button))
        return !tool->autoRaise();
    return false;
}

bool segmentOfOneChoice(const QAbstractButton *button)
{
    return button->group() && button->group()->exclusive();
}

// A label that runs within a few pixels of its button's frame (or of the frame the
// pointer raises) reads as touching it; so does a menu arrow pushed into the corner.
QString buttonPaddingProblem(const QAbstractButton *button)
{
    if (button->text().isEmpty() || WidgetFacts::isShortenedOnPurpose(*button) || segmentOfOneChoice(button))
        return {};
    if (const auto *push = qobject_cast<const QPushButton *>(button); push && push->isFlat())
        return {};
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool && !qobject_cast<const QPushButton *>(button))
        return {};
    if (tool && effectiveStyle(tool) == Qt::ToolButtonIconOnly)
        return {};
    const int content = buttonContentWidth(button);
    if (content > button->width())
        return {}; // cut outright, told as such
    const int padding = (button->width() - content) / 2;
    if (padding >= kMinimumButtonPadding)
        return {};
    return QStringLiteral("text %1 px from its edge, fewer than %2 (\"%3\")")
        .arg(padding).arg(kMinimumButtonPadding).arg(shortText(button->text()));
}

QString missingSymbolProblem(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool || !tool->icon().isNull() || effectiveStyle(tool) == Qt::ToolButtonTextOnly)
        return {};
    return QStringLiteral("has no symbol (\"%1\")").arg(shortText(tool->text().isEmpty() ? tool->toolTip() : tool->text()));
}

// A symbol whose strokes hardly differ from what most of the edge of `area` (the
// widget drawing it, in the window's picture) shows. A symbol is seen by its strokes: it
// holds up when enough of its pixels stand out, even where its fill matches the ground.
QString symbolContrastProblem(const QImage &symbol, const QImage &shot, QRect area, const QString &name)
{
    area = area.intersected(shot.rect()).adjusted(1, 1, -1, -1);
    if (area.width() < 3 || area.height() < 3)
        return {};
    const double background = luminance(backgroundAround(shot, area));
    int opaque = 0;
    int standingOut = 0;
    double best = 1;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            const QRgb pixel = symbol.pixel(x, y);
            if (qAlpha(pixel) < 200)
                continue;
            ++opaque;
            const double value = contrast(luminance(pixel), background);
            best = std::max(best, value);
            if (value >= kMinimumSymbolContrast)
                ++standingOut;
        }
    }
    if (opaque == 0 || standingOut * 10 >= opaque)
        return {};
    return QStringLiteral("symbol contrast %1:1 against its background (\"%2\")").arg(best, 0, 'f', 1).arg(name);
}

QRect areaInShot(const QImage &shot, QPoint offset, QSize size)
{
    const qreal ratio = shot.devicePixelRatio();
    return QRect(QPointF(offset * ratio).toPoint(), QSizeF(size * ratio).toSize());
}

QString contrastProblem(const QAbstractButton *button, const QImage &shot, QPoint offset)
{
    if (button->icon().isNull() || !button->isEnabled() || shot.isNull())
        return {};
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (tool && effectiveStyle(tool) == Qt::ToolButtonTextOnly)
        return {};
    // A checked button draws its icon's "on" picture, often in another colour.
    const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
    const QImage symbol = button->icon()
                              .pixmap(button->iconSize(), shot.devicePixelRatio(), QIcon::Normal, state)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    return symbolContrastProblem(symbol, shot, areaInShot(shot, offset, button->size()),
                                 shortText(button->text().isEmpty() ? button->toolTip() : button->text()));
}

// A symbol a label shows on its own (a status mark, a message's kind).
QString labelSymbolContrastProblem(const QLabel *label, const QImage &shot, QPoint offset)
{
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull() || !label->isEnabled() || shot.isNull())
        return {};
    const QImage symbol = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QString name = label->toolTip().isEmpty() ? label->accessibleName() : label->toolTip();
    // A label may be no larger than its symbol: what it stands on is read a little way
    // around it, not from the symbol's own edge.
    const int ring = qRound(3 * shot.devicePixelRatio());
    return symbolContrastProblem(symbol, shot, areaInShot(shot, offset, label->size()).adjusted(-ring, -ring, ring, ring),
                                 shortText(name));
}

// A check box whose box has no edge against what it stands on: unchecked, it cannot be
// seen at all. The box's edge is the colour most of its outline shows; what it stands on,
// the colour most of a ring a few pixels around it shows (a check box paints no
// background, and one without a label may be no larger than its box).
QString boxEdgeProblem(const QCheckBox *box, const QImage &shot, QPoint offset)
{
    if (!box->isEnabled() || shot.isNull())
        return {};
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // A box scrolled out of its view shows nothing to judge.
    if (!box->visibleRegion().boundingRect().contains(indicator))
        return {};
    const qreal ratio = shot.devicePixelRatio();
    const auto inShot = [&](const QRect &area) {
        return QRect(QPointF((offset + area.topLeft()) * ratio).toPoint(), QSizeF(area.size() * ratio).toSize())
            .intersected(shot.rect());
    };
    const QRect boxArea = inShot(indicator);
    const QRect around = inShot(indicator.adjusted(-3, -3, 3, 3));
    if (boxArea.width() < 3 || boxArea.height() < 3 || around == boxArea)
        return {};
    const double value = contrast(luminance(backgroundAround(shot, boxArea)), luminance(backgroundAround(shot, around)));
    if (value >= kMinimumBoxEdgeContrast)
        return {};
    return QStringLiteral("box edge contrast %1:1 against its background (\"%2\")")
        .arg(value, 0, 'f', 1).arg(shortText(box->text().isEmpty() ? box->accessibleName() : box->text()));
}

// A text field the user types in that draws its own edge: a framed line or text box, or
// the frame around a frameless one. A field inside a spin box or a combo box is edged by
// it, and a cell editor by its cell.
bool edgedField(const QWidget *widget)
{
    if (qobject_cast<const FieldFrame *>(widget))
        return true;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->hasFrame() && !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget())
            && !qobject_cast<const QComboBox *>(widget->parentWidget());
    if (const auto *box = qobject_cast<const QFrame *>(widget))
        return isEditor(widget) && box->frameShape() != QFrame::NoFrame;
    return false;
}

// Where `field` stands, in its own coordinates: its nearest ancestor larger than itself.
// A field in a table's row stands on the rows, not on the header a line above it.
QRect groundOf(const QWidget *field)
{
    for (const QWidget *ground = field->parentWidget(); ground; ground = ground->parentWidget()) {
        const QRect place(field->mapFrom(ground, QPoint(0, 0)), ground->size());
        if (place.contains(field->rect()) && place != field->rect())
            return place;
    }
    return {};
}

// A text field whose edge hardly differs from what it stands on: empty, its placeholder
// reads as a label, and the user does not see where to type. The edge is the colour most
// of the field's outermost ring of pixels shows; what it stands on, the colour most of a
// ring a few pixels around it that lies on the widget it stands in. A disabled field need
// not stand out.
QString fieldEdgeProblem(const QWidget *field, const QImage &shot, QPoint offset)
{
    if (!field->isEnabled() || shot.isNull() || !edgedField(field))
        return {};
    // A field scrolled partly out of its view shows no whole edge to judge.
    if (field->visibleRegion().boundingRect() != field->rect())
        return {};
    const qreal ratio = shot.devicePixelRatio();
    const auto inShot = [&](const QRect &area) {
        return QRect(QPointF((offset + area.topLeft()) * ratio).toPoint(), QSizeF(area.size() * ratio).toSize());
    };
    const QRect edge = inShot(field->rect());
    const QRect around = inShot(field->rect().adjusted(-3, -3, 3, 3));
    if (edge.width() < 3 || edge.height() < 3 || !shot.rect().contains(around))
        return {};
    const QRect ground = groundOf(field);
    const QRgb standsOn = backgroundAround(shot, around, ground.isNull() ? QRect() : inShot(ground));
    const double value = contrast(luminance(backgroundAround(shot, edge)), luminance(standsOn));
    if (value >= kMinimumFieldEdgeContrast)
        return {};
    const auto *line = qobject_cast<const QLineEdit *>(field);
    QString name = field->accessibleName();
    if (line && name.isEmpty())
        name = line->placeholderText();
    return QStringLiteral("field edge contrast %1:1 against its background (\"%2\")").arg(value, 0, 'f', 1).arg(shortText(name));
}

// Buttons of one bar or pane that do different things under symbols drawn alike, where
// a symbol stands alone: the user cannot tell them apart. Words beside a shared symbol
// tell the commands apart ("+ Column", "+ Index"); buttons for the same command (a
// remove button on every row) may share theirs, and so may the same verb in different
// areas (the close mark of a tab and of the bottom pane).
QStringList sharedSymbolProblems(QWidget *window)
{
    QHash<QByteArray, QStringList> commandsBySymbol;
    QSet<QByteArray> standingAlone;
    QList<QByteArray> order;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisible() || button->icon().isNull())
            continue;
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && effectiveStyle(tool) == Qt::ToolButtonTextOnly)
            continue;
        const QString command = commandName(button);
        if (command.isEmpty())
            continue;
        const QImage drawn =
            button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
        const QWidget *area = areaOf(button, window);
        const QByteArray symbol = QByteArray(reinterpret_cast<const char *>(&area), sizeof area)
            + QByteArray(reinterpret_cast<const char *>(drawn.constBits()), drawn.sizeInBytes());
        QStringList &commands = commandsBySymbol[symbol];
        if (commands.isEmpty())
            order.append(symbol);
        if (!commands.contains(command))
            commands.append(command);
        if (!showsItsText(button))
            standingAlone.insert(symbol);
    }
    QStringList problems;
    for (const QByteArray &symbol : std::as_const(order)) {
        const QStringList &commands = commandsBySymbol[symbol];
        if (commands.size() > 1 && standingAlone.contains(symbol))
            problems.append(QStringLiteral("one symbol for different commands (\"%1\")")
                                .arg(commands.join(QStringLiteral("\", \""))));
    }
    return problems;
}

// Framed buttons side by side (or one above the other) with their frames all but
// touching: they read as one control. The segments of one choice join on purpose. What
// counts is the part of each the user sees: a button scrolled out of its form's view
// lies behind the buttons under the form without touching them.
QStringList touchingButtonsProblems(QWidget *window)
{
    QList<std::pair<const QAbstractButton *, QRect>> framed;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        // A sheet is a child of its window yet shows apart from it: its buttons are
        // checked with the sheet.
        if (button->window() != window)
            continue;
        if (!button->isVisibleTo(window) || !drawsFrame(button) || segmentOfOneChoice(button))
            continue;
        const QRect seen = button->visibleRegion().boundingRect();
        if (!seen.isEmpty())
            framed.append({button, seen.translated(button->mapTo(window, QPoint(0, 0)))});
    }
    QStringList problems;
    for (qsizetype i = 0; i < framed.size(); ++i) {
        for (qsizetype j = i + 1; j < framed.size(); ++j) {
            const QRect a = framed[i].second;
            const QRect b = framed[j].second;
            const bool sideBySide = a.top() <= b.bottom() && b.top() <= a.bottom();
            const bool stacked = a.left() <= b.right() && b.left() <= a.right();
            int gap = -1;
            if (sideBySide)
                gap = std::max(b.left() - a.right() - 1, a.left() - b.right() - 1);
            else if (stacked)
                gap = std::max(b.top() - a.bottom() - 1, a.top() - b.bottom() - 1);
            if (gap >= 0 && gap < kMinimumButtonGap)
                problems.append(QStringLiteral("%1: %2 px from %3, fewer than %4")
                                    .arg(widgetName(framed[i].first))
                                    .arg(gap)
                                    .arg(widgetName(framed[j].first))
                                    .arg(kMinimumButtonGap)
                                + QStringLiteral(" (\"%1\", \"%2\")")
                                      .arg(commandName(framed[i].first), commandName(framed[j].first)));
        }
    }
    return problems;
}

// A scroll bar shown beside a text or list with nothing to scroll: room taken from the
// content and a hint that there is more when there is not.
QString needlessScrollBarProblem(const QAbstractScrollArea *area)
{
    for (const QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        if (bar->isVisible() && bar->maximum() == 0)
            return QStringLiteral("shows a %1 scroll bar with nothing to scroll")
                .arg(bar->orientation() == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"));
    }
    return {};
}

// A table whose sideways scroll bar reaches only the empty end of its last, stretched
// column: its texts all show, and the bar offers nothing but blank room.
QString blankColumnScrollProblem(const QAbstractScrollArea *area)
{
    const auto *table = qobject_cast<const QTableView *>(area);
    const QScrollBar *bar = area->horizontalScrollBar();
    if (!table || !bar->isVisible() || bar->maximum() == 0 || !table->model())
        return {};
    const QHeaderView *header = table->horizontalHeader();
    const int count = header->count();
    if (!header->stretchLastSection() || count == 0)
        return {};
    const int last = header->logicalIndex(count - 1);
    const int before = header->length() - header->sectionSize(last);
    const int lastNeeds = std::max(static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(last),
                                   header->sectionSizeHint(last));
    if (before + lastNeeds > table->viewport()->width())
        return {};
    return QStringLiteral("shows a horizontal scroll bar over nothing but its last column's empty room");
}

// Where a label paints something `height` high: its contents placed by its vertical
// alignment, in its parent's coordinates.
std::pair<int, int> paintedBand(const QLabel *label, int height)
{
    const QRect room = label->contentsRect().translated(label->pos());
    height = std::min(height, room.height());
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    int top = room.top() + (room.height() - height) / 2;
    if (vertical == Qt::AlignTop)
        top = room.top();
    else if (vertical == Qt::AlignBottom)
        top = room.bottom() + 1 - height;
    return {top, top + height};
}

// A symbol drawn by a label beside its text that sits wholly above or below the lines of
// that text: the two no longer read as one line.
QString symbolBesideTextProblem(const QLabel *symbol)
{
    const QPixmap pixmap = symbol->pixmap();
    if (pixmap.isNull() || !symbol->parentWidget())
        return {};
    const auto siblings = symbol->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    for (const QLabel *text : siblings) {
        if (text == symbol || !text->isVisible() || text->text().isEmpty())
            continue;
        const int gap = text->x() - symbol->geometry().right();
        if (gap < 0 || gap > 16 || text->y() > symbol->geometry().bottom() || symbol->y() > text->geometry().bottom())
            continue;
        // The lines' own height: a label's height for a width never falls below its
        // minimum height, which is the room, not the text.
        const QRect lines = text->fontMetrics().boundingRect(QRect(0, 0, text->contentsRect().width(), QWIDGETSIZE_MAX),
                                                             text->wordWrap() ? int(Qt::TextWordWrap) : 0, text->text());
        const auto [symbolTop, symbolBottom] = paintedBand(symbol, qRound(pixmap.deviceIndependentSize().height()));
        const auto [textTop, textBottom] = paintedBand(text, lines.height());
        if (symbolBottom <= textTop || symbolTop >= textBottom)
            return QStringLiteral("symbol sits %1 its text (\"%2\")")
                .arg(symbolBottom <= textTop ? QStringLiteral("above") : QStringLiteral("below"), shortText(text->text()));
    }
    return {};
}

// A button keeping its words while others of its row, which need theirs more, show only
// their symbols: a row short of room takes the words of its least needed buttons first.
// The buttons that give up words state their priority (WidgetFacts); others keep theirs.
QString wordsKeptOutOfTurnProblem(const QWidget *row)
{
    struct Shown {
        QString command;
        bool worded;
        int priority;
    };
    QList<Shown> shown;
    const auto buttons = row->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    for (const QAbstractButton *button : buttons) {
        const std::optional<int> priority = WidgetFacts::rowPriority(*button);
        if (!button->isVisible() || !priority)
            continue;
        const auto *tool = qobject_cast<const QToolButton *>(button);
        const bool worded = tool ? effectiveStyle(tool) != Qt::ToolButtonIconOnly || tool->icon().isNull()
                                 : !button->text().isEmpty();
        shown.append({commandName(button), worded, *priority});
    }
    QStringList keptOutOfTurn;
    QStringList dropped;
    for (const Shown &kept : std::as_const(shown)) {
        for (const Shown &wordless : std::as_const(shown)) {
            if (!kept.worded || wordless.worded || kept.priority >= wordless.priority)
                continue;
            if (!keptOutOfTurn.contains(kept.command))
                keptOutOfTurn.append(kept.command);
            if (!dropped.contains(wordless.command))
                dropped.append(wordless.command);
        }
    }
    if (keptOutOfTurn.isEmpty())
        return {};
    return QStringLiteral("shows the words of \"%1\" while \"%2\", which keep theirs longer, show only their symbols")
        .arg(keptOutOfTurn.join(QStringLiteral("\", \"")), dropped.join(QStringLiteral("\", \"")));
}

} // namespace

namespace buttons {

void lookAt(QWidget *widget, const Look &look, Findings &found)
{
    const QPoint offset = widget->mapTo(look.window, QPoint(0, 0));
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        found.about(label, symbolBesideTextProblem(label));
        found.about(label, labelSymbolContrastProblem(label, look.shot, offset));
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        found.about(button, buttonPaddingProblem(button));
        found.about(button, missingSymbolProblem(button));
        found.about(button, contrastProblem(button, look.shot, offset));
    }
    if (const auto *box = qobject_cast<const QCheckBox *>(widget))
        found.about(box, boxEdgeProblem(box, look.shot, offset));
    found.about(widget, fieldEdgeProblem(widget, look.shot, offset));
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget)) {
        found.about(area, needlessScrollBarProblem(area));
        found.about(area, blankColumnScrollProblem(area));
    }
    found.about(widget, wordsKeptOutOfTurnProblem(widget));
}

void lookAtWindow(QWidget *window, Findings &found)
{
    found.add(sharedSymbolProblems(window));
    found.add(touchingButtonsProblems(window));
}

} // namespace buttons

} // namespace marlox::layoutcheck
