#pragma once

#include "model/DatabaseError.h"
#include "session/ApplyStatements.h"
#include "views/table/BusySheet.h"

#include <QPointer>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace marlox {

class ErrorRoom;
class ExactTextArea;
class TabModel;

// Shows the statements that would write a table tab's staged edits, how the engine
// runs them and whether the change is kept for a later undo, and applies them. The tab
// decides the route; the sheet starts it, shows its error and closes on success.
class ApplySheet : public BusySheet {
    Q_OBJECT

public:
    explicit ApplySheet(TabModel *tab, QWidget *parent = nullptr);

    // The statements joined by ";\n" and ended by one ";".
    static QString previewText(const QStringList &statements);
    // L × 18 + 24 for L lines, within 96 to 220.
    static int previewHeight(const QString &preview);
    // What the sheet shows of the statements: their count, the preview and its height.
    struct Preview {
        qsizetype statements = 0;
        QString text;
        int height = 0;
    };
    static Preview previewOf(const QStringList &statements);
    static QString title(qsizetype changes, const QString &tableLabel);

    ExactTextArea *preview() const { return m_preview; }
    QPushButton *applyButton() const { return m_apply; }
    QCheckBox *keepUndo() const { return m_keepUndo; }
    const std::optional<DatabaseError> &error() const { return m_error; }

private:
    void refresh();
    QCoro::Task<void> buildPreview();
    void busyChanged() override;
    void showError();
    QCoro::Task<void> apply();

    QPointer<TabModel> m_tab;
    std::optional<DatabaseError> m_error;
    bool m_recordUndo = true;
    QLabel *m_title;
    QLabel *m_engineNote;
    QLabel *m_warning;
    QWidget *m_undoBox;
    QCheckBox *m_keepUndo;
    QStackedWidget *m_undoNotes;
    QLabel *m_noUndoNote;
    ExactTextArea *m_preview;
    // The preview as built: the text box shows its own rendering of it (a no-break
    // space as a space, CR LF and U+2028 as line feeds), which would write other values.
    QString m_previewText;
    ErrorRoom *m_errorRoom;
    // The newest preview asked for: an older one that comes later is dropped.
    quint64 m_previewGeneration = 0;
    QPushButton *m_copy;
    QPushButton *m_cancel;
    QPushButton *m_apply;
};

} // namespace marlox
