#include "scope/sweepbuffer.h"

#include <algorithm>
#include <cstring>

double SweepBuffer::no_value = 0.0;

SweepBuffer::SweepBuffer()
    : head(0), tail(0), removed(0)
{
}

void SweepBuffer::clear()
{
    removed += qint64(tail - head);
    head = 0;
    tail = 0;
}

void SweepBuffer::fill(double value, int n)
{
    head = 0;
    tail = 0;
    removed = 0;
    if (n <= 0)
        return;
    double* p = grow(n);
    std::fill(p, p + n, value);
}

void SweepBuffer::append(double value)
{
    *grow(1) = value;
}

void SweepBuffer::drop_front(qint64 k)
{
    if (k <= 0)
        return;
    if (k >= qint64(tail - head)) {
        clear();
        return;
    }
    head += size_t(k);
    removed += k;
}

double* SweepBuffer::grow(int n)
{
    if (n <= 0)
        return data() + size();
    size_t live = tail - head;
    size_t need = live + size_t(n);
    if (tail + size_t(n) > store.size()) {
        if (store.size() < 2 * need) {
            // Room for four times what is needed: until the store is outgrown,
            // an overflow always finds at least as many dropped values as
            // live ones (usually three times as many), so moving the live
            // ones costs at most one move per dropped value. Long sweeps fall
            // out of the cache; fewer moves keep their cost per block close
            // to that of short ones.
            std::vector<double> bigger(4 * need);
            if (live)
                std::memcpy(bigger.data(), store.data() + head, live * sizeof(double));
            store.swap(bigger);
        } else if (live) {
            std::memmove(store.data(), store.data() + head, live * sizeof(double));
        }
        head = 0;
        tail = live;
    }
    double* p = store.data() + tail;
    tail += size_t(n);
    return p;
}

void SweepBuffer::copy_to(QVector<double>& out, int from, int n) const
{
    if (from < 0)
        from = 0;
    if (n > size() - from)
        n = size() - from;
    if (n < 0)
        n = 0;
    out.resize(n);
    if (n)
        std::memcpy(out.data(), store.data() + head + size_t(from), size_t(n) * sizeof(double));
}

QVector<double> SweepBuffer::to_vector() const
{
    QVector<double> out;
    copy_to(out, 0, size());
    return out;
}
