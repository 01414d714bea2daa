#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLayout>
#include <QList>
#include <QPointer>

#include <initializer_list>

class QAbstractButton;

namespace marlox {

// The one line of a bar's controls. It never wraps: as its room shrinks, the controls
// give up their words, the least needed first. Each control that may do so declares its
// priority and its forms: its full words, shorter words if it has them, and its symbol
// alone. The row takes every control of the lowest priority down one form at a time, to
// its symbol alone, before it touches the next priority. An elastic item (a window's
// title, a note) keeps a least width until then, and takes what the controls leave.
// Controls may also sit inside one widget of the row (the segments of a switch): that
// widget is as wide as its controls at the forms tried, and, elastic, takes what the
// others leave up to its size hint.
//
// Nothing moves under the pointer when a control comes or goes. A control that comes and
// goes (Discard and Apply while edits are staged) keeps its room while hidden when its
// size policy says so (retainSizeWhenHidden), and alternatives that take each other's
// place (Run and Cancel) share one place as wide as the widest of them, whichever shows.
// The row is as high as its tallest control, shown or not.
class ToolbarRow : public QLayout {
public:
    // The forms of a control's words, fullest first.
    struct Words {
        QString full;
        // Shorter words, tried before the symbol alone; none when empty.
        QString brief = {};
        // Whether the symbol stands beside the words, or shows only once they are gone.
        bool symbolBeside = true;
    };
    explicit ToolbarRow(QWidget *parent = nullptr, int spacing = 8);
    ~ToolbarRow() override;

    // A widget at its natural size, after what the row holds.
    void addControl(QWidget *widget);
    // Groups of widgets that take each other's place: one place as wide as the widest
    // group, each group's widgets side by side in it. With none of them shown the place
    // takes no room, unless a hidden one keeps its room (retainSizeWhenHidden).
    void addAlternatives(std::initializer_list<QList<QWidget *>> groups);
    // A widget that takes the room the controls leave, down to nothing; `leastWidth` of it
    // stays while controls still have words to give up. It should accept any width (a
    // text that shortens itself), unless worded controls sit inside it: then its least is
    // their width at the forms tried.
    void addElastic(QWidget *widget, int leastWidth);
    // Room that the row's leftover width fills, shared with the other stretches.
    void addStretch();

    // `button`, a control of the row, gives up its words by `priority`: the lower, the
    // sooner. Its words are shown in full until the row runs short of room.
    void setWords(QAbstractButton *button, int priority, const Words &words);
    // The words of a control whose full words changed (a count in them).
    void setFullWords(QAbstractButton *button, const QString &full, const QString &brief = {});

    // The width the row needs with every control's words in full.
    int fullWidth() const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    enum class Kind { control, elastic, stretch };
    struct Entry {
        Kind kind;
        // Alternatives sharing the entry's place; a plain control is one group of one.
        QList<QList<QLayoutItem *>> groups;
        int leastWidth = 0;
    };
    struct Worded {
        QPointer<QAbstractButton> button;
        int priority;
        Words words;
        QIcon symbol;
        // The form shown: 0 full words, then brief words if any, then the symbol alone.
        int form = 0;
        // The form tried while the row fits its words.
        int tried = 0;
        // The control's width at each form, and the font they were measured in.
        QList<int> widths;
        QFont measuredIn;
    };

    // A widget's width, a control's at its full words or at the form being tried.
    int widthOf(const QLayoutItem *item, bool full) const;
    // Measures a control's forms where its words or its font changed since; whether it did.
    bool measure(Worded &worded);
    // The widths of a widget holding worded controls, its controls at each form in turn.
    void measureHolder(const QWidget *holder);
    // The worded controls inside `widget`, not the widget itself.
    QList<const Worded *> wordedInside(const QWidget *widget) const;
    int groupWidth(const QList<QLayoutItem *> &group, bool full = false) const;
    bool groupShown(const QList<QLayoutItem *> &group) const;
    // The entry's width, 0 when it takes no room; an elastic item's least width.
    int entryWidth(const Entry &entry, bool full = false) const;
    // Widths of the controls and their spacing, stretches at nothing: at their full words
    // with elastic items whole, or at the forms being tried with elastic items at their
    // least width.
    int neededWidth(bool full) const;
    // Forms, lowest priority first, until the row fits `room`; sets those that changed.
    void fitWords(int room);
    void showForm(Worded &worded, int form);
    static int formCount(const Worded &worded);
    QList<QLayoutItem *> allItems() const;

    QList<Entry> m_entries;
    QList<Worded> m_worded;
    // A holder's width with its controls at each form, fullest first.
    QHash<const QWidget *, QList<int>> m_holderWidths;
};

} // namespace marlox
