#include "scope/sweepbuffer.h"

#include <QtTest>

#include <algorithm>
#include <deque>
#include <vector>

#include <sys/resource.h>

class TestSweepBuffer : public QObject
{
    Q_OBJECT

private slots:
    void matches_a_plain_queue_data();
    void matches_a_plain_queue();
    void long_sweeps_data();
    void long_sweeps();
};

// Appends and front drops of all sizes, across many moves and regrowths of the
// storage: the values, their order and the front index stay those of a
// plain queue.
void TestSweepBuffer::matches_a_plain_queue_data()
{
    QTest::addColumn<bool>("mapped");
    QTest::newRow("mirrored mapping") << true;
    // Without a free file descriptor the storage cannot be mapped twice and
    // falls back to a plain block that is compacted now and then.
    QTest::newRow("plain block") << false;
}

void TestSweepBuffer::matches_a_plain_queue()
{
    QFETCH(bool, mapped);
    rlimit files;
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
    struct Restore {
        rlimit saved;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &saved); }
    } restore{files};
    if (!mapped) {
        rlimit none = files;
        none.rlim_cur = 0;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    SweepBuffer v;
    QVERIFY(v.constData() != nullptr);
    QCOMPARE(v.begin(), v.end());
    std::deque<double> ref;
    qint64 removed = 0;
    double next = 0;
    quint32 seed = 12345;
    auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    for (int step = 0; step < 3000; ++step) {
        const int grow = random(step % 500 < 250 ? 300 : 40);
        double* p = v.grow(grow);
        for (int i = 0; i < grow; ++i) {
            p[i] = next;
            ref.push_back(next++);
        }
        const int drop = random(5) == 0 ? random(int(ref.size()) + 50) - 20 : random(grow + 1);
        v.drop_front(drop);
        const int gone = std::max(0, std::min(drop, int(ref.size())));
        ref.erase(ref.begin(), ref.begin() + gone);
        removed += gone;
        QCOMPARE(v.size(), int(ref.size()));
        QCOMPARE(v.front_index(), removed);
        if (!ref.empty()) {
            QCOMPARE(v.first(), ref.front());
            QCOMPARE(v.last(), ref.back());
            QCOMPARE(v[int(ref.size()) / 2], ref[ref.size() / 2]);
            QCOMPARE(v.constData() + v.size(), v.end());
        }
    }
    QVector<double> part;
    v.copy_to(part, v.size() - 3, 10);
    QCOMPARE(part.size(), std::min(3, v.size()));
    const qint64 before = v.front_index() + v.size();
    v.clear();
    QVERIFY(v.isEmpty());
    QCOMPARE(v.front_index(), before);
    v.fill(0.5, 4);
    QCOMPARE(v.to_vector(), QVector<double>(4, 0.5));
    QCOMPARE(v.front_index(), qint64(0));
}

void TestSweepBuffer::long_sweeps_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("soon_read");
    QTest::newRow("short blocks past the caches") << 4801 << false;
    QTest::newRow("long blocks past the caches") << 96001 << false;
    QTest::newRow("long blocks kept in the caches") << 96001 << true;
}

// A sweep of about 300000 values rolled by blocks that do not divide the
// storage: the front wraps around its end many times and the values go both
// past the caches and through them; a copy holds the same values.
void TestSweepBuffer::long_sweeps()
{
    QFETCH(int, block);
    QFETCH(bool, soon_read);
    const int sweep = 300007;
    SweepBuffer v;
    std::vector<double> values(size_t(block), 0.0);
    qint64 next = 0;
    for (qint64 total = 0; total < 5 * sweep; total += block) {
        for (int i = 0; i < block; ++i)
            values[size_t(i)] = double(next + i);
        v.append(values.data(), block, soon_read);
        next += block;
        v.drop_front(qint64(v.size()) - sweep);
        const qint64 front = std::max<qint64>(0, next - sweep);
        QCOMPARE(v.size(), int(next - front));
        QCOMPARE(v.front_index(), front);
        QCOMPARE(v.first(), double(front));
        QCOMPARE(v.last(), double(next - 1));
    }
    const double* p = v.constData();
    for (int i = 0; i < v.size(); ++i) {
        if (p[i] != double(v.front_index() + i))
            QFAIL(qPrintable(QString("value %1 is %2").arg(i).arg(p[i])));
    }
    SweepBuffer copy(v);
    QCOMPARE(copy.to_vector(), v.to_vector());
    QCOMPARE(copy.front_index(), v.front_index());
    copy.drop_front(10);
    copy = v;
    QCOMPARE(copy.size(), v.size());
    QCOMPARE(copy.first(), v.first());
}

QTEST_APPLESS_MAIN(TestSweepBuffer)

#include "tst_sweepbuffer.moc"
