#pragma once

#include "concurrency/CancelToken.h"
#include "model/QueryResult.h"
#include "model/Schema.h"
#include "session/Session.h"

#include <QFrame>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTimer;

namespace marlox {

class Spinner;

// Lets the user choose the value of a foreign-key cell among the rows of the referenced
// table: at most 50 rows in referenced-column order, narrowed by a search over several
// columns that runs a quarter of a second after the last keystroke (a newer search
// drops the outcome of an older one, whose statement runs to its end). The row whose referenced value equals
// `current` is highlighted; pressing a row calls `onPick` with its referenced value
// (empty text for NULL). The picker changes no data and does not close itself.
class FKPickerView : public QFrame {
    Q_OBJECT

public:
    using PickAction = std::function<void(const QString &)>;

    FKPickerView(Session *session, ForeignKeyInfo fk, QString current, PickAction onPick, QWidget *parent = nullptr);
    ~FKPickerView() override;

    // Shows a picker as a popup under `anchor`; it is deleted when it closes.
    static FKPickerView *popUp(QWidget *anchor, Session *session, ForeignKeyInfo fk, QString current,
                               PickAction onPick);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QLabel *errorText() const { return m_errorLabel; }
    QLabel *footer() const { return m_footer; }
    // Whether the progress indicator stands where the rows go (before the first load).
    bool showsProgress() const;
    // The rows shown, each as its referenced value and its other values.
    QStringList shownRows() const;
    // The shown row that is highlighted, or -1.
    int highlightedRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void pick(const QListWidgetItem *item);
    void scheduleSearch();
    QCoro::Task<void> load();
    void showResult();
    void followSelection();

    QPointer<Session> m_session;
    ForeignKeyInfo m_fk;
    QString m_current;
    PickAction m_onPick;

    std::optional<QueryResult> m_result;
    std::optional<QString> m_error;
    CancelToken m_running;

    QTimer *m_debounce;
    QLineEdit *m_search;
    QLabel *m_errorLabel;
    QStackedWidget *m_rowsArea;
    Spinner *m_spinner;
    QListWidget *m_list;
    QLabel *m_footer;
    int m_highlighted = -1;
    // Where a popped-up picker stands: under its cell, inside the cell's grid.
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_grid;
    QSize m_wanted; // the picker's size for what it shows, before a low grid shortens it
};

} // namespace marlox
