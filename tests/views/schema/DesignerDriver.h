#pragma once

#include "views/schema/TableDesignerSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace marlox::test {

// Drives a table designer sheet the way a user does: typing into its fields, clicking
// its boxes and buttons, choosing from its menus.
class DesignerDriver {
public:
    DesignerDriver(Session &session, std::optional<TableRef> existing);

    TableDesignerSheet &sheet() const { return *m_sheet; }
    bool isOpen() const { return m_sheet && m_sheet->isVisible(); }

    // The row of the column whose name field reads `name`; -1 when none.
    int row(const QString &name) const;
    QLineEdit *nameField(int row) const;
    QLineEdit *typeField(int row) const;
    QToolButton *typeMenu(int row) const;
    QCheckBox *nullBox(int row) const;
    QLineEdit *defaultField(int row) const;
    QCheckBox *keyBox(int row) const;
    QToolButton *deleteButton(int row) const;

    // Replaces a field's text by selecting all of it and typing.
    static void retype(QLineEdit *field, const QString &text);
    static void click(QAbstractButton *button);
    // Chooses an entry of a picker as the user would.
    static void choose(QComboBox *picker, const QString &text);

    void setTableName(const QString &name) const;
    // Presses one of the "+" buttons: "Column", "Index" or "Foreign key".
    void add(const QString &what) const;
    QPushButton *button(const QString &text) const;
    // The rows of the index or foreign-key section, top to bottom.
    QList<QWidget *> indexRows() const;
    QList<QWidget *> keyRows() const;
    QString preview() const;

    // Clicks the main button and waits for the apply to end.
    void apply() const;

private:
    std::unique_ptr<TableDesignerSheet> m_sheet;
};

} // namespace marlox::test
