#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;

namespace marlox {

class TabModel;

// Asks for the values of a query's parameters. Values and raw marks are written into the
// tab as they are typed, so they outlive the sheet; Run (or Return in any field) runs
// the query with them substituted.
class ParameterSheet : public QDialog {
    Q_OBJECT

public:
    ParameterSheet(TabModel *tab, const QStringList &names, QWidget *parent = nullptr);

    QLineEdit *field(const QString &name) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TabModel *m_tab;
    QStringList m_names;
};

} // namespace marlox
