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
    void resizeEvent(QResizeEvent *event) override;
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
    // Scrolls the strip so that its left edge is where a chip starts, never through one.
    void scrollToChipStart(int left);
    // Where the chip next after (`direction` 1) or before (-1) the strip's left edge starts.
    int neighbouringChipStart(int direction) const;

    QPointer<Session> m_session;
    QScrollArea *m_strip;
    QToolButton *m_scrollBack = nullptr;
    QToolButton *m_scrollForward = nullptr;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<TabChip *> m_chips;
    QWidget *m_readOnly;
    QWidget *m_transaction;
    QPointer<TabModel> m_watchedTab;
    QMetaObject::Connection m_pendingLink;
};

} // namespace marlox
