/*
 * Works a table designer sheet for tests as a user would, with key presses and mouse clicks, and
 * reads back what it shows. The constructor shows the sheet and waits until it has loaded; the
 * accessors then find widgets by cell, title, text or object name on each call. Tests usually look
 * up a row by its column name, edit its fields with retype(), click() or choose(), and finish with
 * preview() or apply().
 */
#include "views/schema/DesignerDriver.h"

#include "views/ViewTestSupport.h"

#include <QLabel>
#include <QTest>

namespace marlox::test {

namespace {

// A cell may hold the widget itself or a container around it, so both are tried. Gives null for a
// cell without a widget or without one of this type; callers must check before using it.
template <typename Widget>
Widget *inCell(const QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    if (!cell)
        return nullptr;
    if (auto *widget = qobject_cast<Widget *>(cell))
        return widget;
    return cell->findChild<Widget *>();
}

// Finds the label with the section's title and takes its parent as the section. The rows are the
// parent's direct children that contain a tool button, which leaves out the title itself.
QList<QWidget *> sectionRows(const TableDesignerSheet &sheet, const QString &title)
{
    QList<QWidget *> rows;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        // A label placed directly on the sheet is passed over, since its siblings would be the
        // whole sheet and not one section.
        if (label->text() != title || !label->parentWidget() || label->parentWidget() == &sheet)
            continue;
        for (QWidget *child : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Rows the sheet took away are hidden before they go.
            const bool removed = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
            // Being hidden isn't enough to count as removed: a new row not yet shown is hidden
            // too, but without an explicit hide() or show().
            if (child != label && !removed && child->findChild<QToolButton *>())
                rows.append(child);
        }
    }
    return rows;
}

} // namespace

DesignerDriver::DesignerDriver(Session &session, std::optional<TableRef> existing)
    : m_sheet(std::make_unique<TableDesignerSheet>(session, std::move(existing)))
{
    m_sheet->show();
    viewtest::settle([this] { return m_sheet->isLoaded(); });
}

// Compares the names as they stand in the fields now, so a renamed column is found by its new
// name. The first match wins, and -1 means none.
int DesignerDriver::row(const QString &name) const
{
    for (int r = 0; r < m_sheet->columnsTable()->rowCount(); ++r) {
        if (nameField(r)->text() == name)
            return r;
    }
    return -1;
}

// These accessors fix the order of the sheet's columns. Column 1 holds both the type's field and
// its menu button, told apart by widget type.
QLineEdit *DesignerDriver::nameField(int row) const { return inCell<QLineEdit>(m_sheet->columnsTable(), row, 0); }
QLineEdit *DesignerDriver::typeField(int row) const { return inCell<QLineEdit>(m_sheet->columnsTable(), row, 1); }
QToolButton *DesignerDriver::typeMenu(int row) const { return inCell<QToolButton>(m_sheet->columnsTable(), row, 1); }
QCheckBox *DesignerDriver::nullBox(int row) const { return inCell<QCheckBox>(m_sheet->columnsTable(), row, 2); }
QLineEdit *DesignerDriver::defaultField(int row) const { return inCell<QLineEdit>(m_sheet->columnsTable(), row, 3); }
QCheckBox *DesignerDriver::keyBox(int row) const { return inCell<QCheckBox>(m_sheet->columnsTable(), row, 4); }
QToolButton *DesignerDriver::deleteButton(int row) const { return inCell<QToolButton>(m_sheet->columnsTable(), row, 5); }

// Types instead of calling setText(), which wouldn't emit textEdited. The old text is erased
// first, so an empty text clears the field.
void DesignerDriver::retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// A check box reacts only on its mark and label, and the centre of a wide one can miss both. A box
// 20 high is clicked at (10, 10), on the mark.
void DesignerDriver::click(QAbstractButton *button)
{
    if (auto *box = qobject_cast<QCheckBox *>(button))
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

void DesignerDriver::choose(QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text, Qt::MatchExactly);
    // A failed ASSERT leaves only this function, so the calling test goes on with the old choice.
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setFocus();
    // The keyboard walks the list as the user's arrow keys would.
    QTest::keyClick(picker, Qt::Key_Home);
    // Home goes to the first entry, so index 2 takes two presses. This needs every entry before it
    // to be enabled, as Down skips disabled ones.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(picker, Qt::Key_Down);
}

void DesignerDriver::setTableName(const QString &name) const
{
    retype(m_sheet->findChild<QLineEdit *>(QStringLiteral("designTableName")), name);
}

QPushButton *DesignerDriver::button(const QString &text) const
{
    for (QPushButton *candidate : m_sheet->findChildren<QPushButton *>()) {
        // Hidden buttons with the same text are passed over, so a test can't click one the user
        // doesn't see.
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void DesignerDriver::add(const QString &what) const
{
    QPushButton *adder = button(what);
    EXPECT_NE(adder, nullptr) << what.toStdString();
    // A missing button is recorded as a failure and the click is skipped, so the test goes on
    // without a null pointer.
    if (adder)
        click(adder);
}

QList<QWidget *> DesignerDriver::indexRows() const { return sectionRows(*m_sheet, QStringLiteral("Indexes")); }
QList<QWidget *> DesignerDriver::keyRows() const { return sectionRows(*m_sheet, QStringLiteral("Foreign keys")); }

QString DesignerDriver::preview() const
{
    return m_sheet->findChild<QPlainTextEdit *>(QStringLiteral("designStatements"))->toPlainText();
}

void DesignerDriver::apply() const
{
    QPushButton *main = m_sheet->mainButton();
    EXPECT_TRUE(main->isEnabled());
    click(main);
    // The wait ends when applying stops, whether it worked or not, so the caller has to check the
    // outcome.
    viewtest::settle([this] { return !m_sheet->isApplying(); }, 30000);
}

} // namespace marlox::test
