#pragma once

#include "model/Filter.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace marlox {

class TabModel;

// One condition of the filter bar: on/off, column, operator, value, remove.
class FilterConditionRow : public QWidget {
    Q_OBJECT

public:
    FilterConditionRow(const Filter &filter, const QStringList &columns, QWidget *parent = nullptr);

    const QUuid &filterID() const { return m_id; }
    // Shows the condition, leaving fields alone that already show it.
    void display(const Filter &filter, const QStringList &columns);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QLineEdit *valueField() const { return m_value; }
    QComboBox *columnPicker() const { return m_column; }
    QComboBox *operatorPicker() const { return m_operator; }

Q_SIGNALS:
    void edited(const Filter &filter);
    void removeRequested(const QUuid &id);
    void applyRequested();

private:
    Filter current() const;

    QUuid m_id;
    bool m_compact = false;
    QCheckBox *m_enabled;
    QBoxLayout *m_editors;
    QComboBox *m_column;
    QComboBox *m_operator;
    QLineEdit *m_value;
    QWidget *m_valueSpace;
};

// Edits a table tab's filter draft: a flat list of conditions and one free-text
// condition (a WHERE expression, or a JSON filter document on MongoDB). Nothing reaches
// the table's query until the draft is applied.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 500;

    explicit FilterBar(TabModel *tab, QWidget *parent = nullptr);

    // Shows the free-text field and gives it the keyboard.
    void focusRawWhere();

    bool isCompact() const { return m_compact; }
    QList<FilterConditionRow *> rows() const { return m_rows; }
    QLineEdit *rawField() const { return m_raw; }
    QWidget *rawSection() const { return m_rawSection; }
    QToolButton *applyButton() const { return m_apply; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *clearButton() const { return m_clear; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool isMongo() const;
    QStringList columnNames() const;
    qsizetype conditionCount() const;
    void sync();
    void rebuildRows();
    void refreshButtons();
    void editCondition(const Filter &filter);
    void removeCondition(const QUuid &id);
    void addCondition();
    void clear();
    void editAsText();
    // Writes `conjunction` into every group when given, applies the draft and reloads.
    void apply(std::optional<Conjunction> conjunction = std::nullopt);
    void focusLastCondition();

    TabModel *m_tab;
    bool m_compact = false;
    bool m_showRaw = false;
    bool m_shownOnce = false;
    bool m_rawFocusPending = false;
    QList<QUuid> m_rowIDs;
    QList<FilterConditionRow *> m_rows;
    QVBoxLayout *m_rowStack;
    QWidget *m_rawSection;
    QLabel *m_rawCaption;
    QLineEdit *m_raw;
    QPushButton *m_add;
    QToolButton *m_apply;
    QAction *m_applyAnd;
    QAction *m_applyOr;
    QAction *m_editAsText;
    QPushButton *m_clear;
};

} // namespace marlox
