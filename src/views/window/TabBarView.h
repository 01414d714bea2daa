#pragma once

#include "session/Session.h"
#include "session/TabModel.h"
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace marlox {

class CapsuleBadge;
class TabChip;

// The strip of tab chips above the tab content, with the connection's read-only and
// open-transaction badges at its end. Keeps the selected chip scrolled into view.
class TabBarView : public QWidget {
    Q_OBJECT

public:
    explicit TabBarView(Session &session, QWidget *parent = nullptr);

    QList<TabChip *> chips() const { return m_chips; }
    QScrollArea *strip() const { return m_strip; }
    QWidget *readOnlyBadge() const { return m_readOnly; }
    QWidget *transactionBadge() const { return m_transaction; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildChips();
    void refreshBadges();
    void followActiveTab();
    void scrollToSelected();
    // An arrow at an end of the strip, shown while the chips run past it; `direction`
    // -1 scrolls back, 1 forward.
    QToolButton *scrollArrow(const QString &symbol, const QString &help, int direction);
    void refreshArrows();
    // Tints the chip under the pointer and no other. The toolkit tells a chip the pointer
    // entered or left only when the pointer moves, and then as the chips stood at its
    // last move: after the strip scrolled under a pointer at rest, the chip it left
    // would never hear of it. So the pointer's place decides, on every crossing and scroll.
    void followPointer(bool onStrip = true);
    // Leaves undrawn the chip the strip's right edge runs through: a piece of it (the "<"
    // of its symbol) reads as a second arrow; the enabled forward arrow tells it is there.
    void hideCutChip();
    // Shows the chips from the one at `first` on: the strip's left edge is always where a
    // chip starts, never through one, also at the far end, where the row takes room
    // enough after its last chip for that.
    void showFrom(qsizetype first);
    // The first chip from which every chip up to the last one shows.
    qsizetype lastFirstChip() const;
    // Gives the row at least the width its chips need and places them.
    void layOutRow();

    QPointer<Session> m_session;
    QScrollArea *m_strip;
    QToolButton *m_scrollBack = nullptr;
    QToolButton *m_scrollForward = nullptr;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<TabChip *> m_chips;
    qsizetype m_first = 0; // the chip at the strip's left edge
    bool m_placing = false; // the strip is being placed here, not moved from outside
    bool m_refreshingArrows = false;
    bool m_arrowsStale = false; // the range changed while the arrows were being set
    QWidget *m_readOnly;
    QWidget *m_transaction;
    QPointer<TabModel> m_watchedTab;
    QMetaObject::Connection m_pendingLink;
};

} // namespace marlox
