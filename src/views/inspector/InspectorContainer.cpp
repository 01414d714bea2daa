/*
 * Puts a fixed header with a Data/AI switch above one exchangeable body. The switch only writes
 * the mode to the app model; the model's change signal and the selection's both lead to showBody,
 * which rebuilds the body when its key differs from the one on show. The body is the assistant
 * panel or its placeholder in AI mode, and otherwise the active tab's inspector or a notice that
 * nothing is selected.
 */
#include "views/inspector/InspectorContainer.h"

#include "app/AppModel.h"
#include "views/inspector/InspectorAIMode.h"
#include "views/inspector/InspectorView.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/Divider.h"
#include "views/shared/Fonts.h"
#include "views/shared/SegmentedControl.h"
#include "views/window/ActiveSelection.h"

#include <QHBoxLayout>
#include <QLabel>

namespace marlox {

namespace {
constexpr int kHeaderHeight = 64; // the tab bar's height
constexpr int kSwitchWidth = 120;
} // namespace

InspectorContainer::InspectorContainer(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_selection(new ActiveSelection(app, this))
{
    setObjectName(QStringLiteral("InspectorContainer"));
    setFont(Fonts::ui(13));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("Inspector"), header);
    title->setFont(Fonts::ui(13, QFont::DemiBold));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_mode = new SegmentedControl({QStringLiteral("Data"), QStringLiteral("AI")}, header);
    m_mode->setAccessibleName(QStringLiteral("Inspector"));
    m_mode->setFixedWidth(kSwitchWidth);
    headerRow->addWidget(m_mode);

    auto *divider = new Divider(this);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(header);
    m_column->addWidget(divider);

    // The body is not touched here: it follows inspectorModeChanged, so a mode set from elsewhere
    // takes the same path as a click.
    connect(m_mode, &SegmentedControl::activated, this, [this](int index) {
        m_app.setInspectorMode(index == 1 ? InspectorMode::ai : InspectorMode::cell);
    });
    connect(&m_app, &AppModel::inspectorModeChanged, this, &InspectorContainer::showBody);
    connect(m_selection, &ActiveSelection::changed, this, &InspectorContainer::showBody);
    showBody();
}

// Names what the body depends on: the session in AI mode, the active tab in Data mode. Changing
// tabs within one session therefore keeps the assistant panel, while going from Data to AI and
// back makes a new inspector view. With nothing selected the owner and id keep their defaults.
InspectorContainer::BodyKey InspectorContainer::currentKey() const
{
    BodyKey key;
    key.ai = m_app.inspectorMode() == InspectorMode::ai;
    if (key.ai) {
        if (Session *session = m_selection->session()) {
            key.owner = session;
            key.id = session->id();
        }
    } else if (TabModel *tab = m_selection->activeTab()) {
        key.owner = tab;
        key.id = tab->id();
    }
    return key;
}

void InspectorContainer::showBody()
{
    // Set before the early return, so that the switch follows the model even when the body stays.
    m_mode->setCurrentIndex(m_app.inspectorMode() == InspectorMode::ai ? 1 : 0);
    const BodyKey key = currentKey();
    // Selection signals that leave the key unchanged must not replace the body, or the state held
    // in its widgets would be lost.
    if (m_bodyKey == key)
        return;
    m_bodyKey = key;

    QWidget *body = nullptr;
    if (key.ai) {
        body = makeAIModeBody(m_app, m_selection->session(), this);
    } else if (TabModel *tab = m_selection->activeTab()) {
        body = new InspectorView(tab, this);
    } else {
        body = new ContentUnavailableView(QStringLiteral("No selection"),
                                          QStringLiteral("rectangle.and.text.magnifyingglass"),
                                          QStringLiteral("Select a row to inspect its values."), this);
    }
    if (m_body) {
        // Later, not now: the old body may be in the middle of handling the event that
        // led here.
        m_column->removeWidget(m_body);
        // Deletion waits for the event loop, so the old body is hidden now to keep it from showing
        // beside the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    // The stretch gives the body all the height left below the header and divider.
    m_column->addWidget(m_body, 1);
}

} // namespace marlox
