#pragma once

#include "model/DatabaseError.h"
#include "model/Schema.h"
#include "model/TableDesign.h"

#include <QDialog>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace marlox {

class ErrorBanner;
class Session;

// Creates a new table or alters an existing one from an editable design: columns,
// indexes and foreign keys, with the generated statements shown live and run through the
// session. The sheet stays while an apply runs, so that its outcome is always seen.
class TableDesignerSheet : public QDialog {
    Q_OBJECT
public:
    TableDesignerSheet(Session &session, std::optional<TableRef> existing, QWidget *parent = nullptr);

    const TableDesign &design() const { return m_design; }
    // What the preview shows and Apply runs; empty while an existing table loads.
    QStringList statements() const;
    bool isLoaded() const { return m_loaded; }
    bool isApplying() const { return m_applying; }
    const std::optional<DatabaseError> &error() const { return m_error; }

    QTableWidget *columnsTable() const { return m_columns; }
    QPushButton *mainButton() const { return m_main; }

    void reject() override;

private:
    DatabaseKind kind() const;
    SQLDialect dialect() const;
    QString headline() const;

    void buildHeader(QVBoxLayout *stack);
    void rebuildColumns();
    void rebuildIndexes();
    void rebuildForeignKeys();
    void refresh();

    void addColumn();
    void addIndex();
    void addForeignKey();
    void deleteColumn(const QUuid &id);
    void deleteIndex(const QUuid &id);
    void deleteForeignKey(const QUuid &id);

    QCoro::Task<void> load();
    // Applies, once the user agrees to lose the staged edits of the tabs it closes.
    void applyAsking();
    QCoro::Task<void> apply();

    QPointer<Session> m_session;
    std::optional<TableRef> m_existing;
    TableDesign m_design;
    bool m_loaded = false;
    bool m_applying = false;
    std::optional<DatabaseError> m_error;
    // Statements that stayed applied when a later one failed (engines without
    // transactional DDL).
    QStringList m_applied;

    QLabel *m_headline = nullptr;
    QComboBox *m_schema = nullptr;
    QLineEdit *m_name = nullptr;
    QTableWidget *m_columns = nullptr;
    QWidget *m_indexSection = nullptr;
    QVBoxLayout *m_indexRows = nullptr;
    QWidget *m_keySection = nullptr;
    QVBoxLayout *m_keyRows = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    ErrorBanner *m_banner = nullptr;
    QLabel *m_appliedNote = nullptr;
    QLabel *m_notMade = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_main = nullptr;
};

} // namespace marlox
