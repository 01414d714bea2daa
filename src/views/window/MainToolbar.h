#pragma once

#include <QToolBar>

class QAction;
class QLabel;

namespace marlox {

class ActiveSelection;

// The window toolbar: the Connections and Tables toggles, Connect or Disconnect and
// Query for the selected connection, the title in the middle, then Export Diagnostics,
// Run or Cancel for a query tab, and the Panel, AI and Inspector toggles. Every item
// follows the models; none registers a shortcut of its own.
class MainToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit MainToolbar(ActiveSelection &selection, QWidget *parent = nullptr);

    // Items by their title ("Connect", "Run", "AI", …); nothing for an unknown title.
    QAction *item(const QString &title) const;
    QLabel *titleView() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitItems();
    void setItemStyle(Qt::ToolButtonStyle style);
    int neededWidth();
    QAction *addItem(const QString &title, const QString &symbol, const QString &help, bool checkable);

    ActiveSelection &m_selection;
    QList<QAction *> m_items;
    QLabel *m_title;
    QString m_titleText;
};

} // namespace marlox
