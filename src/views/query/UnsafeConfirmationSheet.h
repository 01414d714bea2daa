#pragma once

#include <QDialog>

namespace marlox {

class TabModel;
struct UnsafeConfirmation;

// Asks before a run whose statements delete or update without a WHERE clause or drop
// objects. Run Anyway runs the text with force; Cancel and Escape run nothing.
class UnsafeConfirmationSheet : public QDialog {
    Q_OBJECT

public:
    UnsafeConfirmationSheet(TabModel *tab, const UnsafeConfirmation &confirmation, const QString &connectionName,
                            QWidget *parent = nullptr);
};

} // namespace marlox
