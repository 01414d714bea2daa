#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace marlox {

class TabModel;

// The bottom bar of a table tab's data section: which rows are shown and how many
// match, the page size, and the page stepper with its typed page number. The page
// field's text is the only state of its own; every page change rewrites it.
class PagingFooter : public QWidget {
    Q_OBJECT

public:
    static const QList<qint64> &pageSizes();

    explicit PagingFooter(TabModel *tab, QWidget *parent = nullptr);

    // The typed page number: an optional sign and ASCII digits, nothing else.
    static std::optional<qint64> parsePageNumber(const QString &text);

    QLineEdit *pageField() const { return m_pageField; }

Q_SIGNALS:
    // Sent before the page reloads: the size button is disabled meanwhile, and a disabled
    // button hands the keyboard to whatever control comes next, unless it has gone already.
    void pageSizeChosen();

private:
    void refresh();
    void showCurrentPage();
    void commitPageField();
    void goToPage(qint64 page);

    TabModel *m_tab;
    qint64 m_shownPage = -1;
    QLabel *m_summary;
    QPushButton *m_countButton;
    QLabel *m_counting;
    QPushButton *m_pageSize;
    QLineEdit *m_pageField;
    QLabel *m_pageCount;
    QToolButton *m_first;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_last;
};

} // namespace marlox
