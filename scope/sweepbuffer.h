#ifndef KARVELITH_SCOPE_SWEEPBUFFER_H
#define KARVELITH_SCOPE_SWEEPBUFFER_H

#include <QVector>

#include <cstddef>

// One stored sweep: PCM sample values, index 0 the oldest. It reads like a
// QVector<double> (size, operator[], constData, iteration), but values leave
// the front in amortised constant time per value and new values are decoded
// straight into place at the back, so the cost of a captured block does not
// grow with the sweep length. The values are always contiguous.
//
// The storage is mapped twice, back to back, so the live values read on
// contiguously across the end of the first mapping: dropping moves the front
// and appending the back, and values are never moved to make room (only when
// the storage itself grows or shrinks). It grows by a quarter, so it takes at
// most about 1.25 times the values it holds, and gives back what a shorter
// sweep no longer needs. Should the mapping fail, one plain block with
// ample headroom is compacted now and then instead. Values appended to a
// sweep larger than the caches, and not read again soon, are stored past
// them, so that a long sweep costs what a short one does per block.
class SweepBuffer
{
public:
    SweepBuffer();
    SweepBuffer(const SweepBuffer& other);
    SweepBuffer& operator=(const SweepBuffer& other);
    ~SweepBuffer();

    int size() const { return int(tail - head); }
    int count() const { return size(); }
    int length() const { return size(); }
    bool isEmpty() const { return tail == head; }
    bool empty() const { return isEmpty(); }

    const double& at(int i) const { return base[head + size_t(i)]; }
    const double& operator[](int i) const { return base[head + size_t(i)]; }
    double& operator[](int i) { return base[head + size_t(i)]; }
    double value(int i, double fallback = 0.0) const { return i >= 0 && i < size() ? at(i) : fallback; }
    const double& first() const { return at(0); }
    const double& last() const { return at(size() - 1); }
    const double& front() const { return first(); }
    const double& back() const { return last(); }

    // Never null, as with QVector, also while empty.
    const double* constData() const { return base ? base + head : &no_value; }
    const double* data() const { return constData(); }
    double* data() { return base ? base + head : &no_value; }
    const double* begin() const { return constData(); }
    const double* end() const { return constData() + size(); }
    const double* cbegin() const { return begin(); }
    const double* cend() const { return end(); }

    // Removes every value; the memory is kept for the next sweep.
    void clear();
    // Starts the sweep afresh with n copies of value; front_index() becomes 0.
    void fill(double value, int n);
    void append(double value);
    // Removes the k oldest values (all of them when k exceeds the count;
    // nothing when k is not positive).
    void drop_front(qint64 k);
    // Appends n values left for the caller to write and returns the first.
    double* grow(int n);
    // Appends the n values at src. With `soon_read` false, a sweep larger
    // than the caches gets them past the caches.
    void append(const double* src, int n, bool soon_read = true);
    // Whether n more values make the sweep larger than the caches.
    bool outgrows_caches(int n) const;
    // Copies the values [from, from + n) into out, which is resized to n.
    void copy_to(QVector<double>& out, int from, int n) const;
    QVector<double> to_vector() const;

    // Values removed from the front since the last fill(): the position of
    // value 0 in everything stored since then.
    qint64 front_index() const { return removed; }

    // The values a sweep is expected to hold (its length, hold-off and
    // padding): storage beyond what they and the live values need is given
    // back once it is no longer used.
    void set_expected(int n);
    // Values the storage has room for, and the memory it takes (the pages of
    // the mirrored mapping counted once).
    qint64 capacity_values() const { return qint64(capacity); }
    qint64 storage_bytes() const { return qint64(capacity * sizeof(double)); }
    // Surplus kept below any limit: shrinking a small sweep is not worth it.
    static const qint64 slack_values = 65536;

private:
    // Makes room for at least n live values, keeping the live ones.
    void reserve(size_t n);
    void release();
    // Gives surplus storage back, at most once per pass of values through
    // it (so the copy costs a constant per value), or when the expected
    // length fell.
    void shrink_if_surplus();

    static double no_value;  // where an empty sweep's data points
    double* base;            // live values are base[head .. tail)
    size_t capacity;         // values in one mapping (or in the plain block)
    bool mirrored;           // base[capacity + i] is base[i]
    size_t head;
    size_t tail;
    qint64 removed;
    size_t expected;         // set_expected
    size_t window_peak;      // most live values since the last shrink check
    size_t window_appended;  // values appended since then
    bool expected_fell;
};

#endif
