/*
 * Draws one schema's tables and foreign keys as movable boxes with links, and saves the drawing as
 * a PNG. load reads the columns and keys table by table without blocking, stores them together,
 * and has autoLayout fill m_positions before rebuildScene makes the boxes. Boxes, links and the
 * drawing's size all follow m_positions, so a drag writes there first. Zoom is a transform of the
 * view and leaves those positions alone, though an export takes it into account.
 */
#include "views/schema/ERDiagramSheet.h"

#include "session/Session.h"
#include "views/schema/ERLinkLayer.h"
#include "views/schema/ERTableBox.h"
#include "views/shared/Divider.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/PlainText.h"
#include "views/shared/Spinner.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace marlox {

namespace {

// The text doubles as the accessible name, so a caller that passes none for an icon-only button
// has to set a name itself.
QToolButton *toolButton(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::symbol(symbol));
    button->setText(text);
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAccessibleName(text);
    return button;
}

QString displayName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

ERDiagramSheet::ERDiagramSheet(Session &session, QWidget *parent) : QDialog(parent), m_session(&session)
{
    setObjectName(QStringLiteral("erDiagramSheet"));
    setWindowTitle(QStringLiteral("ER Diagram"));
    setMinimumSize(900, 600);
    resize(1100, 720);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 8, 8, 8);
    toolbar->setSpacing(10);
    toolbar->addWidget(new QLabel(QStringLiteral("Schema"), this));
    m_schema = new QComboBox(this);
    m_schema->setObjectName(QStringLiteral("erSchema"));
    m_schema->setFixedWidth(240);
    // QComboBox emits activated only for a choice by the user, so the index that setSchemaName
    // sets in code does not come back here.
    connect(m_schema, &QComboBox::activated, this, [this](int index) { setSchemaName(m_schema->itemText(index)); });
    toolbar->addWidget(m_schema);

    QToolButton *layout = toolButton(QStringLiteral("rectangle.3.group"), QStringLiteral("Auto layout"), this);
    // Laying out again replaces every position, including those of boxes the user moved. The boxes
    // take their new places only when the scene is rebuilt.
    connect(layout, &QToolButton::clicked, this, [this] {
        autoLayout();
        rebuildScene();
    });
    toolbar->addWidget(layout);
    QToolButton *zoomOut = toolButton(QStringLiteral("minus.magnifyingglass"), QString(), this);
    zoomOut->setObjectName(QStringLiteral("zoomOut"));
    zoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    connect(zoomOut, &QToolButton::clicked, this, [this] { setZoom(ERLayout::zoomedOut(m_zoom)); });
    toolbar->addWidget(zoomOut);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setFont(Fonts::fixed(12));
    // A fixed width keeps the buttons after the label in place as the zoom text changes.
    m_zoomLabel->setFixedWidth(44);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(m_zoomLabel);
    QToolButton *zoomIn = toolButton(QStringLiteral("plus.magnifyingglass"), QString(), this);
    zoomIn->setObjectName(QStringLiteral("zoomIn"));
    zoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    connect(zoomIn, &QToolButton::clicked, this, [this] { setZoom(ERLayout::zoomedIn(m_zoom)); });
    toolbar->addWidget(zoomIn);
    m_spinner = new Spinner(Spinner::Size::small, this);
    m_spinner->hide();
    toolbar->addWidget(m_spinner);
    toolbar->addStretch(1);
    QToolButton *png = toolButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("PNG"), this);
    png->setObjectName(QStringLiteral("exportPNG"));
    connect(png, &QToolButton::clicked, this, &ERDiagramSheet::exportWithPanel);
    toolbar->addWidget(png);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // A push button in a dialog is an auto-default one unless told otherwise, and Return could
    // then close the sheet.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    toolbar->addWidget(close);
    stack->addLayout(toolbar);

    auto *divider = new Divider(this);
    stack->addWidget(divider);

    m_scene = new QGraphicsScene(this);
    // The scene owns the link layer once it is added. This one item lasts as long as the scene,
    // while the table boxes are replaced on each rebuild.
    m_links = new ERLinkLayer;
    m_scene->addItem(m_links);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("erDrawing"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setBackgroundBrush(palette().color(QPalette::Window));
    m_view->setRenderHint(QPainter::Antialiasing);
    // The bars show whenever the drawing runs past the view, and only then.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stack->addWidget(m_view, 1);

    // The order from here on matters: setZoom writes to the label and the view made above, the
    // picker selects m_schemaName, and load reads it.
    setZoom(1.0);
    // Without a default schema the name is empty, and load returns early when no schema bears that
    // name. The connection below lets a later change of the schemas fill the picker.
    m_schemaName = session.defaultSchema().value_or(QString());
    fillSchemaPicker();
    connect(&session, &Session::schemasChanged, this, &ERDiagramSheet::followSchemas);
    load();
}

void ERDiagramSheet::fillSchemaPicker()
{
    // Refilling the picker changes its index several times; the blocker keeps that from being
    // signalled.
    const QSignalBlocker quiet(m_schema);
    m_schema->clear();
    if (m_session) {
        for (const SchemaInfo &schema : m_session->schemas())
            m_schema->addItem(schema.name);
    }
    // findText gives -1 for a name that is not listed, which leaves the picker with nothing
    // selected.
    m_schema->setCurrentIndex(m_schema->findText(m_schemaName, Qt::MatchExactly));
}

void ERDiagramSheet::followSchemas()
{
    fillSchemaPicker();
    // The diagram is drawn again only when the refresh changed the shown schema's
    // tables, so boxes the user moved stay where they are.
    if (!m_session)
        return;
    // Built just as load builds its list, without views and in the session's order, because the
    // comparison below is sensitive to order as well as content.
    QList<TableRef> tables;
    for (const SchemaInfo &schema : m_session->schemas()) {
        if (schema.name != m_schemaName)
            continue;
        for (const TableInfo &table : schema.tables) {
            if (!table.ref.isView)
                tables.append(table.ref);
        }
    }
    if (tables != m_tables)
        load();
}

// In scene units, before any zoom.
QSizeF ERDiagramSheet::contentSize() const
{
    return ERLayout::contentSize(m_positions, m_tables, m_columns);
}

void ERDiagramSheet::setSchemaName(const QString &name)
{
    // Choosing the shown schema again does nothing, so moved boxes keep their places.
    if (name == m_schemaName)
        return;
    m_schemaName = name;
    m_schema->setCurrentIndex(m_schema->findText(name, Qt::MatchExactly));
    load();
}

// Runs on the caller's thread up to the first co_await that has to wait, then goes on from the
// event loop. Callers drop the task, so nothing may rely on the new tables being there when the
// call returns.
QCoro::Task<void> ERDiagramSheet::load()
{
    // The sheet or the session can be destroyed while a query is awaited. These local pointers
    // live in the coroutine's frame and can still be tested then, unlike the members.
    const QPointer<ERDiagramSheet> self(this);
    const QPointer<Session> session = m_session;
    if (!session)
        co_return;
    const QList<SchemaInfo> &schemas = session->schemas();
    const auto schema = std::find_if(schemas.cbegin(), schemas.cend(),
                                     [&](const SchemaInfo &info) { return info.name == m_schemaName; });
    if (schema == schemas.cend())
        co_return;

    // Each load takes a new mark, and the latest one wins. If the user picks schema B while A is
    // loading, A finds B's mark when it resumes and leaves, touching neither the drawing nor the
    // spinner, which now belong to B.
    const QUuid generation = QUuid::createUuid();
    m_loadGeneration = generation;
    m_loading = true;
    m_spinner->show();
    // The table refs are copied before the first co_await, since a refresh of the session during a
    // wait could invalidate the iterator into its list.
    QList<TableRef> tables;
    for (const TableInfo &table : schema->tables) {
        if (!table.ref.isView)
            tables.append(table.ref);
    }

    ERColumns columns;
    ERForeignKeys fks;
    for (const TableRef &table : std::as_const(tables)) {
        // A table that cannot be read is still drawn, without rows or links.
        QList<ColumnInfo> tableColumns;
        QList<ForeignKeyInfo> tableKeys;
        try {
            tableColumns = co_await session->columns(table);
        } catch (const std::exception &) {
        }
        // Needed after each co_await, whether it succeeded or threw, and before any member is
        // read: reading m_loadGeneration through a deleted sheet would be undefined behaviour.
        if (!self || !session)
            co_return;
        try {
            tableKeys = co_await session->foreignKeys(table);
        } catch (const std::exception &) {
        }
        if (!self || !session)
            co_return;
        if (m_loadGeneration != generation)
            co_return;
        columns.insert(table, tableColumns);
        fks.insert(table, tableKeys);
    }
    if (m_loadGeneration != generation)
        co_return;
    // The members change together, with no wait in between, so until this point the previous
    // drawing stays whole and can still be dragged or exported.
    m_tables = tables;
    m_columns = columns;
    m_fks = fks;
    // The layout reads the three members just stored, and rebuildScene reads the positions it
    // makes, so neither call can move up.
    autoLayout();
    m_loading = false;
    m_spinner->hide();
    rebuildScene();
}

// Only computes positions; the caller must rebuild the scene to show them.
void ERDiagramSheet::autoLayout()
{
    m_positions = ERLayout::autoLayout(m_tables, m_columns, m_fks);
}

void ERDiagramSheet::setZoom(double zoom)
{
    m_zoom = zoom;
    m_zoomLabel->setText(ERLayout::zoomText(zoom));
    // setTransform replaces the earlier transform instead of multiplying it, so zoom is absolute:
    // 1.5 after 2 shows 1.5, not 3.
    m_view->setTransform(QTransform::fromScale(zoom, zoom));
}

// Replaces all the boxes with new ones from the stored tables, columns, keys and positions. Any
// pointer to an old box is invalid afterwards.
void ERDiagramSheet::rebuildScene()
{
    for (ERTableBox *box : std::as_const(m_boxes)) {
        // removeItem hands ownership back to the caller, hence the delete that follows.
        m_scene->removeItem(box);
        delete box;
    }
    m_boxes.clear();
    for (const TableRef &table : std::as_const(m_tables)) {
        // A set, so a column that takes part in two foreign keys is listed once.
        QSet<QString> fkColumns;
        for (const ForeignKeyInfo &key : m_fks.value(table))
            fkColumns.insert(key.column);
        // The box reports a drag through this callback and leaves the move itself to moveBox,
        // which keeps the stored positions and the links in step.
        auto *box = new ERTableBox(table, m_columns.value(table), fkColumns,
                                   [this](const TableRef &t, QPointF at, QPointF offset) { moveBox(t, at, offset); });
        box->setPos(m_positions.value(table));
        m_scene->addItem(box);
        m_boxes.insert(table, box);
    }
    m_links->setDiagram(m_columns, m_fks, m_positions);
    // Set explicitly because a scene rectangle that Qt works out itself only grows; this one also
    // shrinks when boxes move back in.
    m_scene->setSceneRect(QRectF(QPointF(0, 0), contentSize()));
}

// Works from the position at the press and the whole pointer offset, so repeated calls during one
// drag do not add up. It updates the existing box instead of calling rebuildScene, which would
// delete the box while it is still handling the drag.
void ERDiagramSheet::moveBox(const TableRef &table, QPointF positionAtPress, QPointF pointerOffset)
{
    const QPointF position = ERLayout::dragged(positionAtPress, pointerOffset, m_zoom);
    m_positions.insert(table, position);
    if (ERTableBox *box = m_boxes.value(table))
        box->setPos(position);
    m_links->setDiagram(m_columns, m_fks, m_positions);
    m_scene->setSceneRect(QRectF(QPointF(0, 0), contentSize()));
}

// Starts at twice the framed size and lowers that until the pixel count, the width and the height
// all fit their limits; the result can fall below 1. A scale s applies to both sides, so a 1000 ×
// 500 frame gives 500,000 × s² pixels, which is why the area limit goes through a square root. An
// empty size returns early, avoiding a division by zero.
double ERDiagramSheet::exportScale(QSizeF framedSize)
{
    double scale = 2;
    if (framedSize.isEmpty())
        return scale;
    scale = std::min(scale, std::sqrt(double(kMaxExportPixels) / (framedSize.width() * framedSize.height())));
    scale = std::min(scale, kMaxExportSide / framedSize.width());
    return std::min(scale, kMaxExportSide / framedSize.height());
}

ERDiagramSheet::ExportOutcome ERDiagramSheet::exportTo(const QString &path)
{
    ExportOutcome outcome;
    const QSizeF content = contentSize();
    // The zoom counts towards the image size: content of 800 × 600 at zoom 1.5 is framed as 1200 ×
    // 900 and, at scale 2, saved as 2400 × 1800 pixels.
    const QSizeF framed = content * m_zoom;
    const double scale = exportScale(framed);
    // Rounded down, so that rounding cannot push a side past its limit.
    const QSize pixels(int(std::floor(framed.width() * scale)), int(std::floor(framed.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        outcome.message = QStringLiteral("Could not save “%1”: the image is too large.").arg(displayName(path));
        return outcome;
    }
    // A new QImage holds uninitialized pixels, and the scene does not paint every one of them.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is written.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the whole content onto the whole image, whatever part the view is scrolled to. The
        // sides were rounded separately, so keeping the aspect ratio could leave a thin blank
        // strip at an edge.
        m_scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)), QRectF(QPointF(0, 0), content),
                        Qt::IgnoreAspectRatio);
    }
    // Naming the format keeps the output PNG whatever suffix the path has.
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        outcome.message = QStringLiteral("Could not save “%1”: %2.").arg(displayName(path), writer.errorString());
        return outcome;
    }
    outcome.saved = true;
    outcome.pixels = pixels;
    // A message together with saved set to true means that the file was written, but smaller than
    // aimed at.
    if (scale < 2)
        outcome.message = QStringLiteral("Saved “%1” at %2 × %3 pixels: at twice the drawing's size the image "
                                         "would be too large.")
                              .arg(displayName(path))
                              .arg(pixels.width())
                              .arg(pixels.height());
    return outcome;
}

void ERDiagramSheet::exportWithPanel()
{
    QFileDialog *panel = createFilePanel(this, QStringLiteral("Save ER Diagram"), QString());
    panel->setObjectName(QStringLiteral("erExportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("PNG image (*.png)"));
    panel->selectFile(m_schemaName + QStringLiteral("-er.png"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        const ExportOutcome outcome = exportTo(path);
        // A save at full scale carries no message and so passes silently; saved tells a failure
        // from a reduced image.
        if (!outcome.message.isEmpty())
            showMessage(outcome.message, !outcome.saved);
    });
    panel->open();
}

void ERDiagramSheet::showMessage(const QString &text, bool failure)
{
    auto *box = new QMessageBox(failure ? QMessageBox::Warning : QMessageBox::Information,
                                failure ? QStringLiteral("Export failed") : QStringLiteral("Export reduced"), QString(),
                                QMessageBox::Ok, this);
    setPlainTexts(*box, text);
    box->setObjectName(QStringLiteral("erExportMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opens without blocking and deletes itself when closed, so the caller does not wait for an
    // answer.
    box->open();
}

} // namespace marlox
