/*
 * Builds a settings form whose controls act at once on the application model, with no save step.
 * User input goes through change(), which writes an edited copy of the settings back to the model.
 * The model's settingsChanged signal leads to showSettings(), which sets the controls from the
 * stored values. The view holds no settings of its own, so what it shows is what the model last
 * reported. The input handlers use signals that only user action emits, so refreshing the controls
 * does not write settings back.
 */
#include "views/settings/SettingsView.h"

#include "app/AppModel.h"
#include "store/LocalStore.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marlox {

namespace {

// Width before font scaling; the constructor takes it as a minimum and widens the view if the
// layout needs more.
constexpr int kWidth = 520;

// Constructing the form with the box as parent also installs it as the box's layout, which
// formOf() relies on.
QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return box;
}

// The cast is unchecked, so pass only boxes made by section(); another layout type here would be
// undefined behaviour.
QFormLayout *formOf(QGroupBox *box)
{
    return static_cast<QFormLayout *>(box->layout());
}

QLabel *value(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Lets the user select and copy the text, such as the database path, without making it
    // editable.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line: the window grows to it rather than cutting a wrapped path short.
    return label;
}

} // namespace

// The order matters: showSettings() uses a position in this list as the combo box row, so the
// constructor must add the entries in the same order. The list is built once, on first use, and
// the returned reference stays valid.
const QList<qint64> &SettingsView::pageSizes()
{
    static const QList<qint64> sizes{10, 25, 50, 100, 500, 1000, 5000};
    return sizes;
}

// Shortens only the home directory itself or paths below it. With home /home/user,
// /home/user/data/app.db becomes ~/data/app.db, while /home/user2/app.db is returned unchanged.
QString SettingsView::abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The added slash stops a sibling directory that merely starts with the same letters from
    // matching. Cutting at home.size() keeps the path's own slash after the tilde.
    if (!home.isEmpty() && home != QStringLiteral("/") && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

SettingsView::SettingsView(AppModel &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("settingsView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 8, 12, 8);

    QGroupBox *queries = section(tr("Queries"), this);
    m_pageSize = new QComboBox(queries);
    m_pageSize->setObjectName(QStringLiteral("pageSize"));
    const QLocale locale;
    // The label is formatted for the locale, so 1000 may read "1,000 rows"; the plain number
    // travels as item data and is what gets stored.
    for (const qint64 size : pageSizes())
        m_pageSize->addItem(tr("%1 rows").arg(locale.toString(size)), size);
    formOf(queries)->addRow(tr("Default page size for tables"), m_pageSize);
    m_warnDestructive = new QCheckBox(tr("Warn before DELETE/UPDATE without WHERE, DROP and TRUNCATE"), queries);
    m_warnDestructive->setObjectName(QStringLiteral("warnDestructive"));
    formOf(queries)->addRow(m_warnDestructive);
    stack->addWidget(queries);

    QGroupBox *editor = section(tr("Editor"), this);
    auto *stepper = new QHBoxLayout;
    m_fontSize = new QLabel(editor);
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    m_smaller = new QPushButton(QStringLiteral("−"), editor);
    m_smaller->setObjectName(QStringLiteral("fontSmaller"));
    m_smaller->setAccessibleName(tr("Decrement"));
    m_larger = new QPushButton(QStringLiteral("+"), editor);
    m_larger->setObjectName(QStringLiteral("fontLarger"));
    m_larger->setAccessibleName(tr("Increment"));
    // Derives the width from the height, so both buttons come out equally narrow whatever the
    // width of their symbols.
    for (QPushButton *button : {m_smaller, m_larger})
        button->setFixedWidth(button->sizeHint().height() + 4);
    stepper->addWidget(m_fontSize, 1);
    stepper->addWidget(m_smaller);
    stepper->addWidget(m_larger);
    formOf(editor)->addRow(stepper);
    m_autocomplete = new QCheckBox(tr("Autocomplete as you type"), editor);
    m_autocomplete->setObjectName(QStringLiteral("autocomplete"));
    formOf(editor)->addRow(m_autocomplete);
    stack->addWidget(editor);

    QGroupBox *assistant = section(tr("AI assistant"), this);
    m_aiEnabled = new QCheckBox(tr("Enable the on-device assistant"), assistant);
    m_aiEnabled->setObjectName(QStringLiteral("aiEnabled"));
    formOf(assistant)->addRow(m_aiEnabled);
    auto *privacy = new QLabel(tr("The assistant runs a language model on this computer. It only ever sees the schema, "
                                  "your current SQL, the last error and, when you choose, the first rows of a result. "
                                  "Nothing is sent off this computer."),
                               assistant);
    privacy->setWordWrap(true);
    privacy->setFont(Fonts::callout());
    SheetParts::makeSecondary(*privacy);
    formOf(assistant)->addRow(privacy);
    stack->addWidget(assistant);

    QGroupBox *storage = section(tr("Storage"), this);
    formOf(storage)->addRow(tr("Local database"),
                            value(abbreviatedPath(app.store().path()), QStringLiteral("storePath"), storage));
    formOf(storage)->addRow(tr("Passwords"), value(tr("System keyring (Secret Service, service com.marlox)"),
                                                   QStringLiteral("passwordStore"), storage));
    stack->addWidget(storage);
    // Takes up spare height, keeping the groups at the top and the button row at the bottom.
    stack->addStretch(1);

    // Nothing here needs saving, so Escape and Close only close the window.
    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    buttons->addWidget(close);
    stack->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The design width, unless a small desktop font leaves it too narrow for the longest
    // line, which no control wraps.
    setFixedWidth(std::max(int(Fonts::scaled(kWidth)), stack->sizeHint().width()));

    // Unlike currentIndexChanged, activated is not emitted by setCurrentIndex(), so showSettings()
    // can select a row without triggering a write.
    connect(m_pageSize, &QComboBox::activated, this, [this](int index) {
        const qint64 size = m_pageSize->itemData(index).toLongLong();
        change([size](AppSettings &settings) { settings.pageSize = size; });
    });
    // The check boxes use clicked rather than toggled for the same reason: setChecked() does not
    // emit it.
    connect(m_warnDestructive, &QCheckBox::clicked, this,
            [this](bool on) { change([on](AppSettings &settings) { settings.warnDestructive = on; }); });
    connect(m_autocomplete, &QCheckBox::clicked, this,
            [this](bool on) { change([on](AppSettings &settings) { settings.autocomplete = on; }); });
    connect(m_aiEnabled, &QCheckBox::clicked, this,
            [this](bool on) { change([on](AppSettings &settings) { settings.aiEnabled = on; }); });
    // Steps from the stored size, not the truncated one on the label, so 12.5 goes to 13.5 and
    // keeps its fraction. The clamp matters when less than one point remains before a limit: the
    // step then lands exactly on it.
    const auto step = [this](double by) {
        change([by](AppSettings &settings) {
            settings.editorFontSize = std::clamp(settings.editorFontSize + by, kMinFontSize, kMaxFontSize);
        });
    };
    connect(m_smaller, &QPushButton::clicked, this, [step] { step(-1); });
    connect(m_larger, &QPushButton::clicked, this, [step] { step(1); });
    // Also picks up settings changed outside this view. The signal reports only later changes, so
    // the direct call below fills the controls the first time, once they all exist.
    connect(&m_app, &AppModel::settingsChanged, this, &SettingsView::showSettings);
    showSettings();
}

// Edits a copy of the current settings and hands the whole set back, so fields the callback leaves
// alone keep their values. The callback runs before this returns.
void SettingsView::change(const std::function<void(AppSettings &)> &edit)
{
    AppSettings settings = m_app.settings();
    edit(settings);
    m_app.setSettings(settings);
}

void SettingsView::showSettings()
{
    const AppSettings &settings = m_app.settings();
    // A stored size that is none of the choices selects nothing and stays as stored.
    m_pageSize->setCurrentIndex(int(pageSizes().indexOf(settings.pageSize)));
    m_warnDestructive->setChecked(settings.warnDestructive);
    // Truncates rather than rounds: 12.5 reads as 12 pt.
    m_fontSize->setText(tr("Font size: %1 pt").arg(qint64(std::trunc(settings.editorFontSize))));
    // Compares the exact stored size, so a button is disabled only once its limit is reached, even
    // if the truncated label already shows that number.
    m_smaller->setEnabled(settings.editorFontSize > kMinFontSize);
    m_larger->setEnabled(settings.editorFontSize < kMaxFontSize);
    m_autocomplete->setChecked(settings.autocomplete);
    m_aiEnabled->setChecked(settings.aiEnabled);
}

} // namespace marlox
