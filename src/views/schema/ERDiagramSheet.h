#pragma once

#include "views/schema/ERLayout.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;

namespace marlox {

class ERLinkLayer;
class ERTableBox;
class Session;
class Spinner;

// The tables of one schema as boxes with their columns, and the foreign keys between
// them as curves; boxes can be dragged, laid out again, zoomed and saved as a PNG file.
// Reads the session only; all its state ends with the sheet.
class ERDiagramSheet : public QDialog {
    Q_OBJECT
public:
    explicit ERDiagramSheet(Session &session, QWidget *parent = nullptr);

    // The PNG is twice the framed drawing's size, unless that would be too large; then
    // the largest scale whose bitmap stays within these bounds.
    static constexpr qint64 kMaxExportPixels = 64LL * 1024 * 1024;
    static constexpr int kMaxExportSide = 32767;
    static double exportScale(QSizeF framedSize);

    struct ExportOutcome {
        bool saved = false;
        QSize pixels;
        QString message; // for the user: a failure, or a note on a reduced scale
    };
    // Writes the drawing as PNG to `path`. Never throws.
    ExportOutcome exportTo(const QString &path);

    const QString &schemaName() const { return m_schemaName; }
    const QList<TableRef> &tables() const { return m_tables; }
    const ERColumns &columns() const { return m_columns; }
    const ERPositions &positions() const { return m_positions; }
    double zoom() const { return m_zoom; }
    bool isLoading() const { return m_loading; }
    QSizeF contentSize() const;
    QGraphicsView *view() const { return m_view; }
    QComboBox *schemaPicker() const { return m_schema; }

private:
    void setSchemaName(const QString &name);
    void fillSchemaPicker();
    void followSchemas();
    QCoro::Task<void> load();
    void autoLayout();
    void setZoom(double zoom);
    void rebuildScene();
    void moveBox(const TableRef &table, QPointF positionAtPress, QPointF pointerOffset);
    void exportWithPanel();
    void showMessage(const QString &text, bool failure);

    QPointer<Session> m_session;
    QString m_schemaName;
    QList<TableRef> m_tables;
    ERColumns m_columns;
    ERForeignKeys m_fks;
    ERPositions m_positions;
    double m_zoom = 1.0;
    bool m_loading = false;
    // Only the newest load lands; an older one that answers late is dropped.
    QUuid m_loadGeneration;

    QComboBox *m_schema = nullptr;
    QLabel *m_zoomLabel = nullptr;
    Spinner *m_spinner = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    ERLinkLayer *m_links = nullptr;
    QHash<TableRef, ERTableBox *> m_boxes;
};

} // namespace marlox
