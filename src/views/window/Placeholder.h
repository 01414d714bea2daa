#pragma once

#include <QDialog>
#include <QWidget>

namespace marlox {

// Stands in for a screen that is not built yet: its name, centred.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderView(const QString &name, QWidget *parent = nullptr);
};

// Stands in for a sheet that is not built yet: its name and a Close button.
class PlaceholderSheet : public QDialog {
    Q_OBJECT

public:
    explicit PlaceholderSheet(const QString &name, QWidget *parent = nullptr);
};

} // namespace marlox
