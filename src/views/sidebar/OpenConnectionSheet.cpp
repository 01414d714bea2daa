/*
 * Lets the user find a saved connection and open it. Each edit of the search runs rebuild, which
 * filters the app's connections through matches, settles m_picked and refills the list with row
 * widgets. Moving through the list updates m_picked, and Return, the Open button and a double
 * click all end in openPicked, which closes the sheet and starts connecting. The id in m_picked,
 * not the list's current row, decides what is opened.
 */
#include "views/sidebar/OpenConnectionSheet.h"

#include "app/AppModel.h"
#include "app/ConnectionNavigation.h"
#include "views/shared/CapsuleBadge.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/Divider.h"
#include "views/shared/EnvironmentColors.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/PickerSelection.h"
#include "views/sidebar/RailRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace marlox {

namespace {

// The key by which keptOrFirst recognises the picked connection after a refill.
const auto idOf = [](const ConnectionConfig &config) { return config.id; };

// Cuts spaces and tabs from both ends and leaves other whitespace alone. Text made of blanks alone
// gives an empty string, because start runs up to end.
QString blanksTrimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// The monogram on a tile of the connection's environment colour, laid on `ground`.
CapsuleBadge *monogramTile(const ConnectionConfig &config, const QColor &ground, QWidget *parent)
{
    auto *tile = new CapsuleBadge(parent);
    tile->setText(RailRow::badge(config.displayName()));
    const int size = int(Fonts::scaled(28));
    tile->setFixedSize(size, size);
    tile->setPadding(0, 0);
    tile->setCornerRadius(7);
    tile->setFont(Fonts::ui(11, QFont::DemiBold));
    QColor fill = config.color == EnvironmentColor::none ? QColor(Qt::gray) : environmentFill(config.color);
    fill.setAlphaF(config.color == EnvironmentColor::none ? 0.22 : 0.3);
    tile->setFill(fill);
    tile->setGround(ground);
    // The fill is translucent, so the ink is checked against the fill mixed with the ground, which
    // is the colour the letters really stand on.
    tile->setInk(SystemColors::readableOn(parent->palette().color(QPalette::WindowText), SystemColors::over(fill, ground)));
    tile->setObjectName(QStringLiteral("monogram"));
    return tile;
}

// The favourite's star in `colour`, at the height of a caption's line.
QPixmap favoriteStar(const QColor &colour)
{
    return Icons::tinted(QStringLiteral("star.fill"), QFontMetrics(Fonts::caption2()).height(), colour);
}

} // namespace

QString OpenConnectionSheet::subtitle(const ConnectionConfig &config)
{
    const QString text = RailRow::endpoint(config);
    // A SQLite connection gets no prefix even when it has ssh set, as its endpoint is a file.
    return config.ssh && config.kind != DatabaseKind::sqlite ? QStringLiteral("SSH : ") + text : text;
}

QList<ConnectionConfig> OpenConnectionSheet::matches(const QList<ConnectionConfig> &configs, const QString &search)
{
    const QString query = blanksTrimmed(search).toLower();
    const QList<ConnectionConfig> ordered = inConnectionOrder(configs);
    if (query.isEmpty())
        return ordered;
    QList<ConnectionConfig> found;
    std::copy_if(ordered.cbegin(), ordered.cend(), std::back_inserter(found), [&](const ConnectionConfig &config) {
        const QString environment = environmentName(config.color);
        // One field that contains the whole query is enough; the query is not split into words, so
        // "prod shop" has to occur as it stands. The subtitle is searched with its prefix, so
        // "ssh" finds the tunnelled connections too.
        return config.displayName().toLower().contains(query) || subtitle(config).toLower().contains(query)
            || (!environment.isEmpty() && environment.contains(query)) || config.folder.toLower().contains(query);
    });
    return found;
}

OpenConnectionSheet::OpenConnectionSheet(AppModel &app, QWidget *parent)
    : QDialog(parent), m_app(app), m_search(new QLineEdit(this)), m_list(new QListWidget(this)),
      m_empty(new ContentUnavailableView(QStringLiteral("No connections found"), QStringLiteral("magnifyingglass"),
                                         QStringLiteral("Try another search, or create a new connection."), this)),
      m_new(new QPushButton(QStringLiteral("New…"), this)), m_open(new QPushButton(QStringLiteral("Open"), this))
{
    setWindowTitle(QStringLiteral("Open Connection"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(SheetParts::designLength(520));

    auto *title = new QLabel(QStringLiteral("Open Connection"), this);
    title->setFont(Fonts::ui(17, QFont::DemiBold));
    auto *hint = new QLabel(QStringLiteral("Find a database by name, host or environment."), this);
    hint->setFont(Fonts::ui(12));
    hint->setForegroundRole(QPalette::PlaceholderText);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(5);
    header->addWidget(title);
    header->addWidget(hint);

    auto *glass = new QLabel(this);
    glass->setPixmap(Icons::symbol(QStringLiteral("magnifyingglass")).pixmap(14));
    m_search->setPlaceholderText(QStringLiteral("Search for connection…"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 0);
    searchRow->setSpacing(6);
    searchRow->addWidget(glass);
    searchRow->addWidget(m_search, 1);

    // The empty state takes the list's place, at the list's size, when nothing is found.
    m_listOrEmpty = new QStackedWidget(this);
    m_listOrEmpty->addWidget(m_list);
    m_listOrEmpty->addWidget(m_empty);
    m_listOrEmpty->setFixedHeight(SheetParts::designLength(330));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a QDialog are auto-default, so without this Cancel or New… could become the
    // button that Return presses.
    cancel->setAutoDefault(false);
    m_new->setAutoDefault(false);
    SheetParts::makeProminent(*m_open);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->setSpacing(8);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_new);
    buttons->addWidget(m_open);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(searchRow);
    layout->addSpacing(8);
    layout->addWidget(m_listOrEmpty);
    auto *divider = new Divider(this);
    layout->addWidget(divider);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_new, &QPushButton::clicked, this, [this] {
        // This sheet is closed before the app is given the new connection to edit.
        reject();
        m_app.setEditingConfig(ConnectionConfig(QString(), DatabaseKind::postgres));
    });
    connect(m_open, &QPushButton::clicked, this, &OpenConnectionSheet::openPicked);
    connect(m_search, &QLineEdit::returnPressed, this, &OpenConnectionSheet::openPicked);
    connect(m_search, &QLineEdit::textChanged, this, &OpenConnectionSheet::rebuild);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // A refill changes the current item on its own; rebuild has already settled the pick by
        // then.
        if (m_filling)
            return;
        m_picked = item ? std::optional(item->data(Qt::UserRole).toUuid()) : std::nullopt;
        m_open->setEnabled(m_picked.has_value());
    });
    // The picked row stands on the selection colour: its texts take the selection's text colour.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current, QListWidgetItem *previous) {
        // This handler has no m_filling check, so it also runs during a refill, which is how a
        // freshly built picked row gets its colours. A missing previous or current item, or one
        // without a widget, is skipped.
        for (const auto &[item, picked] : {std::pair{previous, false}, std::pair{current, true}}) {
            QWidget *shown = item ? m_list->itemWidget(item) : nullptr;
            if (!shown)
                continue;
            if (auto *name = shown->findChild<QLabel *>(QStringLiteral("name")))
                name->setForegroundRole(picked ? QPalette::HighlightedText : QPalette::WindowText);
            if (auto *detail = shown->findChild<QLabel *>(QStringLiteral("subtitle")))
                detail->setForegroundRole(picked ? QPalette::HighlightedText : QPalette::PlaceholderText);
            // The yellow star all but vanished on the selection's blue, and the selection's
            // text colour is faint on a dark desktop's light blue: a small mark that says
            // something reads as a text does there.
            if (auto *star = shown->findChild<QLabel *>(QStringLiteral("favorite"))) {
                const QPalette &colours = m_list->palette();
                star->setPixmap(favoriteStar(
                    picked ? SystemColors::readableOn(colours.color(QPalette::HighlightedText), colours.color(QPalette::Highlight))
                           : SystemColors::seenOn(SystemColors::yellow(), colours.color(QPalette::Base))));
            }
        }
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Taken from the clicked item itself, so the right connection opens without relying on the
        // current-item handler.
        m_picked = item->data(Qt::UserRole).toUuid();
        openPicked();
    });

    const QList<ConnectionConfig> all = matches(app.configs(), QString());
    // Starts on the app's selected connection, or on the first in order when none is selected. It
    // has to be set before rebuild, which keeps it if it is still among the saved connections and
    // otherwise falls back to the first.
    m_picked = app.selectedConnectionID() ? app.selectedConnectionID()
                                          : (all.isEmpty() ? std::nullopt : std::optional(all.first().id));
    rebuild();
    // Focus given to the sheet goes on to the search field, so typing filters at once.
    setFocusProxy(m_search);
    m_search->setFocus();
}

QWidget *OpenConnectionSheet::row(const ConnectionConfig &config)
{
    // Created without a parent: setItemWidget in rebuild hands the widget to the list, which then
    // owns it.
    auto *row = new QWidget;
    // Clicks go to the list, which picks and opens rows.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(10);
    // The tile and the tag keep their look on the picked row, whose selection colour
    // would show through their tints and fade their letters.
    const QColor listGround = m_list->palette().color(QPalette::Base);
    layout->addWidget(monogramTile(config, listGround, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    auto *name = new QLabel(config.displayName(), row);
    // A name is free text, so markup in it such as <b> is shown as typed and not interpreted.
    name->setTextFormat(Qt::PlainText);
    // The current-item handler looks the labels up by the object names "name", "subtitle" and
    // "favorite"; changing one here alone would leave that label in its unpicked colours.
    name->setObjectName(QStringLiteral("name"));
    line->addWidget(name);
    auto *tag = new EnvironmentTag(row);
    tag->setColor(config.color);
    tag->standOn(listGround);
    line->addWidget(tag);
    if (config.favorite) {
        auto *star = new QLabel(row);
        star->setObjectName(QStringLiteral("favorite"));
        // The colour for an unpicked row; the current-item handler draws the star again when the
        // row is picked or left.
        star->setPixmap(favoriteStar(SystemColors::seenOn(SystemColors::yellow(), listGround)));
        line->addWidget(star);
    }
    line->addStretch();
    auto *detail = new QLabel(subtitle(config), row);
    detail->setTextFormat(Qt::PlainText);
    detail->setObjectName(QStringLiteral("subtitle"));
    detail->setFont(Fonts::ui(11));
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addLayout(line);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    return row;
}

void OpenConnectionSheet::rebuild()
{
    const QList<ConnectionConfig> found = matches(m_app.configs(), m_search->text());
    // Settled before the list is filled, because the loop compares each connection with it. If the
    // search hides the picked connection, the first one found takes over, and clearing the search
    // later does not bring the earlier pick back.
    m_picked = keptOrFirst<QUuid>(m_picked, found, idOf);
    // Clearing the list leaves it without a current item, and the handler would take that as the
    // loss of the pick.
    m_filling = true;
    m_list->clear();
    for (const ConnectionConfig &config : found) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, config.id);
        // The item has no text of its own, since the name is drawn by the row widget, so assistive
        // tools need it here.
        item->setData(Qt::AccessibleTextRole, config.displayName());
        QWidget *widget = row(config);
        // The list sizes rows by their items and not by the widgets on them, so the widget's size
        // has to be copied over.
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
        // Only after setItemWidget, so that the colour handler finds the labels of the row it is
        // to recolour.
        if (m_picked == config.id)
            m_list->setCurrentItem(item);
    }
    m_filling = false;
    m_listOrEmpty->setCurrentWidget(found.isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    // The handler left the button alone during the refill, so it is brought in line here; with
    // nothing found there is no pick and Open is disabled.
    m_open->setEnabled(m_picked.has_value());
}

void OpenConnectionSheet::openPicked()
{
    // Return in the search field comes here whatever the state of the Open button, so an empty
    // result has to be caught.
    if (!m_picked)
        return;
    // Copied out first, so that the connection opened is the one picked before accept closed the
    // sheet.
    const QUuid id = *m_picked;
    accept();
    selectAndConnect(m_app, id);
}

} // namespace marlox
