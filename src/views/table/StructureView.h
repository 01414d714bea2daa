#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace marlox {

class TabModel;

// A table tab's "structure" section: a header with the table's name, size, estimated
// rows, column count and "Edit Structure…", above one line per column. It loads
// nothing: the tab loads the section and the view follows what the tab and session hold.
class StructureView : public QWidget {
    Q_OBJECT

public:
    explicit StructureView(TabModel *tab, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

private:
    void refresh();
    void editStructure();

    TabModel *m_tab;
    QWidget *m_header;
    QLabel *m_name;
    QLabel *m_size;
    QLabel *m_estimate;
    QLabel *m_columnCount;
    QPushButton *m_edit;
    QTableWidget *m_table;
};

} // namespace marlox
