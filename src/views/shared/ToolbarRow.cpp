/*
 * Lays out a toolbar on one line and shortens its buttons' words, to brief ones and then to a
 * symbol, when room is short. Entries hold the layout items in groups; worded buttons are kept
 * beside them with a width measured for each form. setGeometry() first lets fitWords() choose the
 * forms on those widths, then gives fixed controls their width, elastic ones what is left, and
 * stretches the rest. The width methods read the form being tried, not the one on screen, so a
 * choice can be tested without touching a widget.
 */
#include "views/shared/ToolbarRow.h"

#include "views/shared/WidgetFacts.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <set>

namespace marlox {

ToolbarRow::ToolbarRow(QWidget *parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// The layout owns its items, not the widgets in them: deleting a QWidgetItem leaves its widget to
// the widget's parent.
ToolbarRow::~ToolbarRow()
{
    for (QLayoutItem *item : allItems())
        delete item;
}

// The flat order, by entry and then by group, that count(), itemAt() and takeAt() share. Stretches
// hold no item and so have no index.
QList<QLayoutItem *> ToolbarRow::allItems() const
{
    QList<QLayoutItem *> items;
    for (const Entry &entry : m_entries) {
        for (const QList<QLayoutItem *> &group : entry.groups)
            items.append(group);
    }
    return items;
}

void ToolbarRow::addControl(QWidget *widget)
{
    addChildWidget(widget);
    m_entries.append({Kind::control, {{new QWidgetItem(widget)}}});
    invalidate();
}

// Each group is a row of widgets for the same place: setGeometry() starts them all at the same x,
// and the entry is as wide as its widest group, so switching between them does not move the
// neighbours.
void ToolbarRow::addAlternatives(std::initializer_list<QList<QWidget *>> groups)
{
    Entry entry{Kind::control, {}};
    for (const QList<QWidget *> &widgets : groups) {
        QList<QLayoutItem *> group;
        for (QWidget *widget : widgets) {
            addChildWidget(widget);
            group.append(new QWidgetItem(widget));
        }
        entry.groups.append(group);
    }
    m_entries.append(entry);
    invalidate();
}

// `leastWidth` is the most that fitWords() reserves for the widget; setGeometry() then gives it
// what is really left, up to its full width.
void ToolbarRow::addElastic(QWidget *widget, int leastWidth)
{
    addChildWidget(widget);
    m_entries.append({Kind::elastic, {{new QWidgetItem(widget)}}, leastWidth});
    invalidate();
}

void ToolbarRow::addStretch()
{
    m_entries.append({Kind::stretch, {}});
    invalidate();
}

void ToolbarRow::addItem(QLayoutItem *item)
{
    m_entries.append({Kind::control, {{item}}});
    invalidate();
}

int ToolbarRow::count() const
{
    return int(allItems().size());
}

QLayoutItem *ToolbarRow::itemAt(int index) const
{
    // value() gives null past the end, which is how a walk over a QLayout knows to stop.
    return allItems().value(index);
}

// Hands the item over to the caller. `at` counts items in the order of allItems(), so an index
// from itemAt() finds the same item here.
QLayoutItem *ToolbarRow::takeAt(int index)
{
    int at = 0;
    for (qsizetype e = 0; e < m_entries.size(); ++e) {
        Entry &entry = m_entries[e];
        for (QList<QLayoutItem *> &group : entry.groups) {
            for (qsizetype i = 0; i < group.size(); ++i, ++at) {
                if (at != index)
                    continue;
                QLayoutItem *item = group.takeAt(i);
                // No empty group or entry may stay behind: the width code takes the first item of
                // an elastic entry's first group unchecked.
                entry.groups.removeAll(QList<QLayoutItem *>());
                if (entry.groups.isEmpty())
                    m_entries.removeAt(e);
                invalidate();
                return item;
            }
        }
    }
    return nullptr;
}

void ToolbarRow::setWords(QAbstractButton *button, int priority, const Words &words)
{
    // A name set beforehand is kept; otherwise the full words name the button even while it shows
    // brief words or a symbol.
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(words.full);
    WidgetFacts::setRowPriority(*button, priority);
    m_worded.erase(std::remove_if(m_worded.begin(), m_worded.end(),
                                  [button](const Worded &w) { return w.button == button; }),
                   m_worded.end());
    // The icon is kept here as the symbol, because showForm() takes it off a plain button whenever
    // the form shows words alone.
    Worded worded{button, priority, words, button->icon()};
    showForm(worded, 0);
    m_worded.append(worded);
    invalidate();
}

void ToolbarRow::setFullWords(QAbstractButton *button, const QString &full, const QString &brief)
{
    for (Worded &worded : m_worded) {
        if (worded.button != button || (worded.words.full == full && worded.words.brief == brief))
            continue;
        worded.words.full = full;
        worded.words.brief = brief;
        // Empty widths make measure() run again at the next layout; the font alone would not tell
        // it that the words changed.
        worded.widths.clear();
        button->setAccessibleName(full);
        // Losing the brief words removes a form: with a symbol the forms go from 0, 1, 2 to 0, 1,
        // so a button showing form 2 moves to 1, still its symbol.
        worded.form = std::min(worded.form, formCount(worded) - 1);
        showForm(worded, worded.form);
        invalidate();
        return;
    }
}

// Shows each form in turn, notes the hint's width and puts the shown form back. Widths stay valid
// until the words or the font change; true means they were measured anew, so holders of such
// buttons need measuring too.
bool ToolbarRow::measure(Worded &worded)
{
    QAbstractButton *button = worded.button;
    if (!button || (!worded.widths.isEmpty() && worded.measuredIn == button->font()))
        return false;
    const int shown = worded.form;
    worded.widths.clear();
    for (int form = 0; form < formCount(worded); ++form) {
        showForm(worded, form);
        worded.widths.append(button->sizeHint().width());
    }
    showForm(worded, shown);
    worded.measuredIn = button->font();
    return true;
}

QList<const ToolbarRow::Worded *> ToolbarRow::wordedInside(const QWidget *widget) const
{
    QList<const Worded *> inside;
    for (const Worded &worded : m_worded) {
        if (worded.button && worded.button != widget && widget->isAncestorOf(worded.button))
            inside.append(&worded);
    }
    return inside;
}

// Measures a widget that has worded buttons somewhere inside it, by moving them all through their
// forms together and noting the whole width at each step. The forms shown before are put back at
// the end.
void ToolbarRow::measureHolder(const QWidget *holder)
{
    QList<Worded *> inside;
    int forms = 1;
    for (Worded &worded : m_worded) {
        if (worded.button && worded.button != holder && holder->isAncestorOf(worded.button)) {
            inside.append(&worded);
            forms = std::max(forms, formCount(worded));
        }
    }
    QList<int> shown;
    for (const Worded *worded : std::as_const(inside))
        shown.append(worded->form);
    // Its layout's hint, not its own: a holder may ask for more room than its controls.
    const auto natural = [holder] {
        return holder->layout() ? holder->layout()->totalSizeHint().width() : holder->sizeHint().width();
    };
    QList<int> widths;
    for (int form = 0; form < forms; ++form) {
        // A button with fewer forms stays at its last: beside one with three forms, a button with
        // two shows 0, 1, 1.
        for (Worded *worded : std::as_const(inside))
            showForm(*worded, std::min(form, formCount(*worded) - 1));
        widths.append(natural());
    }
    for (qsizetype i = 0; i < inside.size(); ++i)
        showForm(*inside[i], shown[i]);
    m_holderWidths.insert(holder, widths);
}

// The width an item takes at the form being tried, or with `full` at its full words. Anything
// without measured widths answers with its current hint.
int ToolbarRow::widthOf(const QLayoutItem *item, bool full) const
{
    const QWidget *widget = item->widget();
    if (!widget)
        return item->sizeHint().width();
    for (const Worded &worded : m_worded) {
        if (worded.button == widget && !worded.widths.isEmpty())
            return worded.widths.value(full ? 0 : worded.tried, widget->sizeHint().width());
    }
    if (const auto holder = m_holderWidths.constFind(widget); holder != m_holderWidths.cend()) {
        // A holder's widths are listed by step, so the furthest form tried by a button inside
        // picks the step for all of it.
        int tried = 0;
        for (const Worded *worded : wordedInside(widget))
            tried = std::max(tried, worded->tried);
        return holder->value(full ? 0 : tried, widget->sizeHint().width());
    }
    return widget->sizeHint().width();
}

// From 1 to 3 forms: the full words, then the brief ones if given, then the symbol alone if there
// is an icon. Without brief words the symbol is form 1.
int ToolbarRow::formCount(const Worded &worded)
{
    int forms = worded.words.brief.isEmpty() ? 1 : 2;
    return worded.symbol.isNull() ? forms : forms + 1;
}

void ToolbarRow::showForm(Worded &worded, int form)
{
    QAbstractButton *button = worded.button;
    if (!button)
        return;
    worded.form = form;
    // Kept equal to the shown form, so widths asked for outside a fitting match the screen.
    worded.tried = form;
    const bool symbolAlone = !worded.symbol.isNull() && form == formCount(worded) - 1 && form > 0;
    const QString words = symbolAlone ? QString() : (form == 1 && !worded.words.brief.isEmpty() ? worded.words.brief : worded.words.full);
    const bool symbolShown = !worded.symbol.isNull() && (symbolAlone || worded.words.symbolBeside);
    if (auto *tool = qobject_cast<QToolButton *>(button)) {
        // A tool button keeps its words and shows them by its style.
        const Qt::ToolButtonStyle style = symbolAlone ? Qt::ToolButtonIconOnly
            : symbolShown                          ? Qt::ToolButtonTextBesideIcon
                                                   : Qt::ToolButtonTextOnly;
        if (tool->toolButtonStyle() != style)
            tool->setToolButtonStyle(style);
        if (!symbolAlone && tool->text() != words)
            tool->setText(words);
    } else {
        if (button->text() != words)
            button->setText(words);
        // Only the icon's presence is compared, so a button that already has one is not set again.
        const bool hasIcon = !button->icon().isNull();
        if (hasIcon != symbolShown)
            button->setIcon(symbolShown ? worded.symbol : QIcon());
    }
    // Wordless, a control is named by its tool tip.
    const QString name = worded.words.full;
    // Only a tool tip equal to the full words is taken away again; one with other text stays in
    // every form.
    if (symbolAlone && button->toolTip().isEmpty())
        button->setToolTip(name);
    else if (!symbolAlone && button->toolTip() == name)
        button->setToolTip(QString());
}

// Hidden items count as well. Widths of 30 and 40 at a spacing of 8 make 78.
int ToolbarRow::groupWidth(const QList<QLayoutItem *> &group, bool full) const
{
    int width = 0;
    for (const QLayoutItem *item : group)
        width += widthOf(item, full);
    return width + spacing() * std::max<int>(0, int(group.size()) - 1);
}

// isHidden() and not isVisible(): before the window is shown no widget is visible, yet those not
// hidden on purpose need their room.
bool ToolbarRow::groupShown(const QList<QLayoutItem *> &group) const
{
    return std::any_of(group.begin(), group.end(), [](QLayoutItem *item) {
        const QWidget *widget = item->widget();
        return !widget || !widget->isHidden() || widget->sizePolicy().retainSizeWhenHidden();
    });
}

// Zero when every group is hidden; otherwise hidden groups still count towards the widest. An
// elastic widget with a hint of 200 and a least width of 80 gives 200 when `full` and 80 when not.
int ToolbarRow::entryWidth(const Entry &entry, bool full) const
{
    if (entry.kind == Kind::stretch)
        return 0;
    int widest = 0;
    bool room = false;
    for (const QList<QLayoutItem *> &group : entry.groups) {
        widest = std::max(widest, groupWidth(group, full));
        room = room || groupShown(group);
    }
    if (!room)
        return 0;
    if (entry.kind != Kind::elastic)
        return widest;
    // An elastic holder of worded controls reaches for its own hint and keeps their room.
    const QWidget *widget = entry.groups.first().first()->widget();
    if (widget && m_holderWidths.contains(widget))
        return full ? std::max(widest, widget->sizeHint().width()) : widest;
    return full ? widest : std::min(widest, entry.leastWidth);
}

// A hidden entry takes no spacing either: two shown controls of 40 and a hidden one at a spacing
// of 8 need 88. An elastic entry that is shown counts even at width 0, as it does in
// setGeometry().
int ToolbarRow::neededWidth(bool full) const
{
    int width = 0;
    int shown = 0;
    for (const Entry &entry : m_entries) {
        if (entry.kind == Kind::stretch)
            continue;
        const bool elastic = entry.kind == Kind::elastic;
        const bool takesRoom = elastic ? groupShown(entry.groups.first()) : entryWidth(entry, full) > 0;
        if (!takesRoom)
            continue;
        width += entryWidth(entry, full);
        ++shown;
    }
    return width + spacing() * std::max(0, shown - 1);
}

void ToolbarRow::fitWords(int room)
{
    // Each control's width at each form is measured once (showing the forms in turn) and
    // the forms are tried on those widths: only a form that differs from the one shown is
    // set, so a row that already fits changes nothing and lays itself out once.
    bool measured = false;
    // measure() stands first so that it runs for every button; the other way round, || would skip
    // it after the first true.
    for (Worded &worded : m_worded)
        measured = measure(worded) || measured;
    for (QLayoutItem *item : allItems()) {
        const QWidget *widget = item->widget();
        if (widget && (measured || !m_holderWidths.contains(widget)) && !wordedInside(widget).isEmpty())
            measureHolder(widget);
    }
    // Each fitting starts again from the full words, so a row that has grown wider gets them back.
    for (Worded &worded : m_worded)
        worded.tried = 0;
    bool fits = neededWidth(false) <= room;
    std::set<int> priorities;
    for (const Worded &worded : std::as_const(m_worded))
        priorities.insert(worded.priority);
    // The lowest priority number gives up its words first and goes through all its forms before
    // the next number is touched. Two buttons of one priority measuring 90, 60 and 30 at a spacing
    // of 8 need 188 in full and 128 in brief, so a room of 130 stops at the brief words.
    for (auto priority = priorities.begin(); !fits && priority != priorities.end(); ++priority) {
        for (int form = 1; !fits && form <= 2; ++form) {
            bool changed = false;
            for (Worded &worded : m_worded) {
                const int least = std::min(form, formCount(worded) - 1);
                // Buttons already at their last form do not count as a change, which saves working
                // out the same width again.
                if (worded.priority == *priority && worded.tried < least) {
                    worded.tried = least;
                    changed = true;
                }
            }
            if (changed)
                fits = neededWidth(false) <= room;
        }
    }
    for (Worded &worded : m_worded) {
        if (worded.tried != worded.form)
            showForm(worded, worded.tried);
    }
}

// The width without margins; sizeHint() adds them.
int ToolbarRow::fullWidth() const
{
    return neededWidth(true);
}

QSize ToolbarRow::sizeHint() const
{
    int height = 0;
    // Hidden items count too, so the row keeps its height when alternatives switch.
    for (QLayoutItem *item : allItems()) {
        const QWidget *widget = item->widget();
        height = std::max(height, widget ? widget->sizeHint().height() : item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {neededWidth(true) + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

// The width of 0 lets the row be made narrower than its full words, which is when fitWords() has
// something to shorten.
QSize ToolbarRow::minimumSize() const
{
    // However short of room, the row stays one line as high as its tallest control; what
    // does not fit even as symbols is cut at the trailing end.
    return {0, sizeHint().height()};
}

// The measured widths are kept; measure() decides by itself when they are out of date.
void ToolbarRow::invalidate()
{
    QLayout::invalidate();
}

void ToolbarRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Has to come before any width is read below, since it settles the forms those widths belong
    // to.
    fitWords(area.width());

    int fixed = 0;
    int shown = 0;
    int stretches = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.kind == Kind::stretch) {
            ++stretches;
            continue;
        }
        if (entry.kind == Kind::elastic ? groupShown(entry.groups.first()) : entryWidth(entry) > 0)
            ++shown;
        if (entry.kind == Kind::control)
            fixed += entryWidth(entry);
    }
    // Below zero when even the shortest forms do not fit; elastic entries and stretches then get
    // 0.
    int left = area.width() - fixed - spacing() * std::max(0, shown - 1);
    QList<int> widths;
    for (const Entry &entry : std::as_const(m_entries)) {
        int width = 0;
        if (entry.kind == Kind::control)
            width = entryWidth(entry);
        else if (entry.kind == Kind::elastic && groupShown(entry.groups.first())) {
            // Elastic entries are served in row order: with 150 left, full widths of 100 and 120
            // get 100 and 50, and nothing remains for the stretches.
            width = std::clamp(left, 0, entryWidth(entry, true));
            left -= width;
        }
        widths.append(width);
    }
    // Whole pixels only: 10 left over 3 stretches gives 3 each, and the last pixel stays free at
    // the end.
    const int perStretch = stretches > 0 ? std::max(0, left) / stretches : 0;

    int x = area.left();
    bool first = true;
    for (qsizetype e = 0; e < m_entries.size(); ++e) {
        const Entry &entry = m_entries[e];
        if (entry.kind == Kind::stretch) {
            x += perStretch;
            continue;
        }
        // The same test as in the count of `shown` above. If the two differed, the spacing handed
        // out would not match the spacing set aside.
        const bool takesRoom = entry.kind == Kind::elastic ? groupShown(entry.groups.first()) : widths[e] > 0;
        if (!takesRoom)
            continue;
        if (!first)
            x += spacing();
        first = false;
        for (const QList<QLayoutItem *> &group : entry.groups) {
            int at = x;
            for (QLayoutItem *item : group) {
                const QWidget *widget = item->widget();
                const QSize hint = widget ? widget->sizeHint() : item->sizeHint();
                const int width = entry.kind == Kind::elastic ? widths[e] : widthOf(item, false);
                const int height = std::min(hint.height(), area.height());
                // Centred in the height, and no higher than the row.
                item->setGeometry(QRect(at, area.top() + (area.height() - height) / 2, width, height));
                at += width + spacing();
            }
        }
        x += widths[e];
    }
}

} // namespace marlox
