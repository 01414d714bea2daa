#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace marlox {

class ConnectionEditor;

// The status line of the connection editor: nothing, a busy indicator, the outcome of
// the last test, or the unknown host key with its "Trust and Test Again" button. It is
// never lower than one outcome line.
class ConnectionTestStatus : public QWidget {
    Q_OBJECT

public:
    ConnectionTestStatus(ConnectionEditor &editor, QWidget *parent = nullptr);

private:
    void refresh();
    // Shows that page alone; none hides the line.
    void showPage(QWidget *page);
    QWidget *outcomeLine(QLabel *&icon, QLabel *&text);

    ConnectionEditor &m_editor;
    QProgressBar *m_busy = nullptr;
    QWidget *m_outcome = nullptr;
    QLabel *m_outcomeIcon = nullptr;
    QLabel *m_outcomeText = nullptr;
    QWidget *m_hostKey = nullptr;
    QLabel *m_fingerprint = nullptr;
    QPushButton *m_trust = nullptr;
};

} // namespace marlox
