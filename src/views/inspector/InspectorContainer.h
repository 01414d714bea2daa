#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace marlox {

class ActiveSelection;
class AppModel;
class SegmentedControl;

// The right-hand column of the main window: a header with the "Data" / "AI" switch (the
// application model's inspector mode, shared by every connection) over the row
// inspector of the selected connection's active tab, the assistant, or a placeholder
// saying why there is nothing to show. The body is made afresh only when what it shows
// changes (the mode, the active tab, the session), so its own state survives anything
// else.
class InspectorContainer : public QWidget {
    Q_OBJECT

public:
    explicit InspectorContainer(AppModel &app, QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    SegmentedControl *modeSwitch() const { return m_mode; }

private:
    // What the body shows; a different key means a different body.
    struct BodyKey {
        bool ai = false;
        const void *owner = nullptr; // the tab (Data) or the session (AI)
        std::optional<QUuid> id;
        friend bool operator==(const BodyKey &, const BodyKey &) = default;
    };
    BodyKey currentKey() const;
    void showBody();

    AppModel &m_app;
    ActiveSelection *m_selection;
    SegmentedControl *m_mode;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    std::optional<BodyKey> m_bodyKey;
};

} // namespace marlox
