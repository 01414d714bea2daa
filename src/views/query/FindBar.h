#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace marlox {

class SQLEditor;

// Find and replace over an editor's text: searching starts with each typed letter,
// Return finds the next match and Shift+Return the previous one, Escape closes the bar.
// While the bar is open the editor marks every match, the current one stronger.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(SQLEditor *editor, QWidget *parent = nullptr);

    // Shows the bar with the editor's selection (when it is on one line) as the search.
    void showFind();
    bool findNext(bool backwards = false);
    // Replaces the current match, then finds the next.
    void replaceCurrent();
    int replaceAll();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool find(bool backwards, bool fromSelectionStart);
    bool selectionIsMatch() const;
    void updateStatus(bool found);
    Qt::CaseSensitivity caseSensitivity() const;
    // Incremental search again from where the current match starts, and the marks with it.
    void searchAgain();
    void close();

    SQLEditor *m_editor;
    QLineEdit *m_search;
    QLineEdit *m_replace;
    QCheckBox *m_matchCase;
    QLabel *m_status;
};

} // namespace marlox
