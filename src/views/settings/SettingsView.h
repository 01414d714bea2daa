#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace marlox {

class AppModel;
struct AppSettings;

// The settings window: the five user settings and where the program keeps its data.
// Every control writes the whole settings record at once, which stores it; there is no
// Save, and Close or Escape just close the window. The controls follow the model, so a
// change made elsewhere shows here too.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(AppModel &app, QWidget *parent = nullptr);

    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 22;

    // The seven page sizes the picker offers, in order.
    static const QList<qint64> &pageSizes();
    // A path with the home folder written as a tilde.
    static QString abbreviatedPath(const QString &path);

private:
    void showSettings();
    void change(const std::function<void(AppSettings &)> &edit);

    AppModel &m_app;
    QComboBox *m_pageSize;
    QCheckBox *m_warnDestructive;
    QLabel *m_fontSize;
    QPushButton *m_smaller;
    QPushButton *m_larger;
    QCheckBox *m_autocomplete;
    QCheckBox *m_aiEnabled;
};

} // namespace marlox
