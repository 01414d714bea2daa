#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

namespace marlox {

// One cell as it crosses the driver boundary: its text, or nothing for SQL NULL.
using Cell = std::optional<QString>;
using CellRow = QList<Cell>;

// One result row: its zero-based position in the result and its cells, text or NULL.
struct ResultRow {
    qint64 id = 0;
    CellRow values;

    friend bool operator==(const ResultRow &, const ResultRow &) = default;
};

size_t qHash(const ResultRow &row, size_t seed = 0);

// The rows of one result. A query tab keeps every row it receives, so cells are held
// as their UTF-8 bytes packed into large blocks with one 4-byte reference each, not as
// a QString per cell, and row ids and row starts are stored only when they differ from
// the row's position and the first row's width: a million rows of short texts stay
// close to the size of their text. Reading a row materialises a ResultRow; reading a cell decodes only that cell.
// Copies share the storage until one of them is changed.
class ResultRows {
public:
    ResultRows();
    ResultRows(std::initializer_list<ResultRow> rows);
    explicit ResultRows(const QList<ResultRow> &rows);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    ResultRow at(qsizetype row) const;
    ResultRow operator[](qsizetype row) const { return at(row); }
    ResultRow first() const { return at(0); }
    ResultRow last() const { return at(size() - 1); }

    qint64 rowId(qsizetype row) const;
    qsizetype cellCount(qsizetype row) const;
    bool isNull(qsizetype row, qsizetype column) const;
    // The cell's text, or nothing for NULL and for a column the row does not have.
    std::optional<QString> value(qsizetype row, qsizetype column) const;
    // The cell's bytes without decoding; valid until this object is changed or destroyed.
    std::optional<QByteArrayView> utf8(qsizetype row, qsizetype column) const;

    void append(const ResultRow &row);
    // Row building for drivers, straight from the client library's UTF-8 buffers: open a
    // row, then add its cells in column order.
    void beginRow(qint64 id);
    void appendCell(QByteArrayView utf8);
    void appendCell(const QString &text);
    void appendNull();

    void clear();
    QList<ResultRow> toList() const;

    // Bytes held for cells and their references (for measurements).
    qsizetype storageBytes() const;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ResultRow;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = ResultRow;

        const_iterator() = default;
        const_iterator(const ResultRows *rows, qsizetype index) : m_rows(rows), m_index(index) {}
        ResultRow operator*() const { return m_rows->at(m_index); }
        const_iterator &operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++m_index; return copy; }
        const_iterator &operator--() { --m_index; return *this; }
        const_iterator &operator+=(difference_type n) { m_index += n; return *this; }
        const_iterator operator+(difference_type n) const { return {m_rows, m_index + n}; }
        difference_type operator-(const const_iterator &other) const { return m_index - other.m_index; }
        ResultRow operator[](difference_type n) const { return m_rows->at(m_index + n); }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_index <=> b.m_index; }

    private:
        const ResultRows *m_rows = nullptr;
        qsizetype m_index = 0;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const ResultRows &a, const ResultRows &b);

private:
    struct Storage;
    Storage &mutableStorage();
    void detach();
    std::shared_ptr<Storage> d;
};

} // namespace marlox
