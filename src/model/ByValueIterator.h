/*
 * Lets standard algorithms and range loops walk a container that has no stored elements to refer
 * to. The iterator is just the container's address and an index, and each read calls the
 * container's operator[] afresh. The container must therefore outlive it and stay at its address,
 * and nothing can be written back through it.
 */
#pragma once

#include <QtGlobal>

#include <iterator>

namespace marlox {

// A random-access iterator over a compact container that rebuilds each element when it
// is read, so elements come out by value: `Container` offers `Value operator[](qsizetype)`.
template <typename Container, typename Value>
class ByValueIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = qsizetype;
    using reference = Value;
    // For it->member: the rebuilt element needs somewhere to live, so operator->() returns this
    // holder, which lasts until the end of the full expression. A pointer kept beyond that
    // dangles.
    struct pointer {
        Value value;
        const Value *operator->() const { return &value; }
    };

    ByValueIterator() = default;
    ByValueIterator(const Container *container, qsizetype index) : m_container(container), m_index(index) {}

    Value operator*() const { return (*m_container)[m_index]; }
    pointer operator->() const { return {**this}; }
    Value operator[](qsizetype n) const { return (*m_container)[m_index + n]; }
    ByValueIterator &operator++() { ++m_index; return *this; }
    ByValueIterator operator++(int) { return {m_container, m_index++}; }
    ByValueIterator &operator--() { --m_index; return *this; }
    ByValueIterator operator--(int) { return {m_container, m_index--}; }
    ByValueIterator &operator+=(qsizetype n) { m_index += n; return *this; }
    ByValueIterator &operator-=(qsizetype n) { m_index -= n; return *this; }
    friend ByValueIterator operator+(ByValueIterator it, qsizetype n) { return it += n; }
    friend ByValueIterator operator+(qsizetype n, ByValueIterator it) { return it += n; }
    friend ByValueIterator operator-(ByValueIterator it, qsizetype n) { return it -= n; }
    friend qsizetype operator-(const ByValueIterator &a, const ByValueIterator &b) { return a.m_index - b.m_index; }
    // Comparisons and differences look at the index alone, so both iterators must belong to the
    // same container.
    friend bool operator==(const ByValueIterator &a, const ByValueIterator &b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const ByValueIterator &a, const ByValueIterator &b) { return a.m_index <=> b.m_index; }

private:
    const Container *m_container = nullptr;
    qsizetype m_index = 0;
};

} // namespace marlox
