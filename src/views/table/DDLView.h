#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace marlox {

class TabModel;

// A table tab's "ddl" section: the table's CREATE statement with a Copy button.
class DDLView : public QWidget {
    Q_OBJECT

public:
    explicit DDLView(TabModel *tab, QWidget *parent = nullptr);

    QPlainTextEdit *text() const { return m_text; }
    QPushButton *copyButton() const { return m_copy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeCopyButton();

    TabModel *m_tab;
    QPlainTextEdit *m_text;
    QPushButton *m_copy;
};

} // namespace marlox
