#pragma once

#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace marlox {

// A frameless search line behind a magnifying glass, with a clear button that shows only
// while there is text to clear; Escape clears it too, and passes on when there is
// nothing to clear. The caller puts it in whatever frame its screen draws.
class SearchField : public QWidget {
    Q_OBJECT

public:
    // No clear button when `clearName` is empty.
    SearchField(const QString &placeholder, const QString &clearName, int glassSize, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    // Puts `widget` after the line and its clear button, such as a progress mark.
    void addTrailing(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHBoxLayout *m_row;
    QLineEdit *m_edit;
    QToolButton *m_clear = nullptr;
};

} // namespace marlox
