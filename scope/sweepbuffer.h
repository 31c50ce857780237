#ifndef KARVELITH_SCOPE_SWEEPBUFFER_H
#define KARVELITH_SCOPE_SWEEPBUFFER_H

#include <QVector>

#include <vector>

// One stored sweep: PCM sample values, index 0 the oldest. It reads like a
// QVector<double> (size, operator[], constData, iteration), but values leave
// the front in amortised constant time per value and new values are decoded
// straight into place at the back, so the cost of a captured block does not
// grow with the sweep length. The values are always contiguous.
class SweepBuffer
{
public:
    SweepBuffer();

    int size() const { return int(tail - head); }
    int count() const { return size(); }
    int length() const { return size(); }
    bool isEmpty() const { return tail == head; }
    bool empty() const { return isEmpty(); }

    const double& at(int i) const { return store[head + size_t(i)]; }
    const double& operator[](int i) const { return store[head + size_t(i)]; }
    double& operator[](int i) { return store[head + size_t(i)]; }
    double value(int i, double fallback = 0.0) const { return i >= 0 && i < size() ? at(i) : fallback; }
    const double& first() const { return at(0); }
    const double& last() const { return at(size() - 1); }
    const double& front() const { return first(); }
    const double& back() const { return last(); }

    // Never null, as with QVector, also while empty.
    const double* constData() const { return store.empty() ? &no_value : store.data() + head; }
    const double* data() const { return constData(); }
    double* data() { return store.empty() ? &no_value : store.data() + head; }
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
    // Copies the values [from, from + n) into out, which is resized to n.
    void copy_to(QVector<double>& out, int from, int n) const;
    QVector<double> to_vector() const;

    // Values removed from the front since the last fill(): the position of
    // value 0 in everything stored since then.
    qint64 front_index() const { return removed; }

private:
    static double no_value;     // where an empty sweep's data points
    std::vector<double> store;  // live values are store[head .. tail)
    size_t head;
    size_t tail;
    qint64 removed;
};

#endif
