#include "scope/sweepbuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Beyond this many live values (2 MB) a sweep has left the caches long
// before it is read again: new values then bypass them, which also saves
// reading each destination line in before it is overwritten.
const size_t stream_values = size_t(1) << 18;

size_t page_values()
{
    static const size_t values = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return size_t(page > 0 ? page : 4096) / sizeof(double);
    }();
    return values;
}

// Two views of the same `bytes` of memory, one right after the other; null
// when the system cannot make them.
double* map_mirrored(size_t bytes)
{
    const int fd = memfd_create("karvelith-sweep", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* area = MAP_FAILED;
    if (ftruncate(fd, off_t(bytes)) == 0)
        area = mmap(nullptr, 2 * bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // Populated at once, as a plain allocation would be when it is filled:
    // no page faults strewn over the blocks that first reach each page.
    char* a = static_cast<char*>(area);
    const int flags = MAP_SHARED | MAP_FIXED | MAP_POPULATE;
    const bool ok = mmap(a, bytes, PROT_READ | PROT_WRITE, flags, fd, 0) != MAP_FAILED
                    && mmap(a + bytes, bytes, PROT_READ | PROT_WRITE, flags, fd, 0) != MAP_FAILED;
    close(fd);
    if (!ok) {
        munmap(area, 2 * bytes);
        return nullptr;
    }
    return reinterpret_cast<double*>(area);
}

void copy_values(double* dst, const double* src, size_t n, bool stream)
{
#ifdef __SSE2__
    if (stream) {
        if ((reinterpret_cast<uintptr_t>(dst) & 15) && n) {
            *dst++ = *src++;
            --n;
        }
        size_t i = 0;
        for (; i + 1 < n; i += 2)
            _mm_stream_pd(dst + i, _mm_loadu_pd(src + i));
        if (i < n)
            dst[i] = src[i];
        _mm_sfence();
        return;
    }
#else
    (void)stream;
#endif
    if (n)
        std::memcpy(dst, src, n * sizeof(double));
}

}  // namespace

double SweepBuffer::no_value = 0.0;

SweepBuffer::SweepBuffer()
    : base(nullptr),
      capacity(0),
      mirrored(false),
      head(0),
      tail(0),
      removed(0),
      expected(0),
      window_peak(0),
      window_appended(0),
      expected_fell(false)
{
}

SweepBuffer::SweepBuffer(const SweepBuffer& other) : SweepBuffer()
{
    *this = other;
}

SweepBuffer& SweepBuffer::operator=(const SweepBuffer& other)
{
    if (this != &other) {
        head = 0;
        tail = 0;
        append(other.constData(), other.size(), false);
        removed = other.removed;
    }
    return *this;
}

SweepBuffer::~SweepBuffer()
{
    release();
}

void SweepBuffer::release()
{
    if (base) {
        if (mirrored)
            munmap(base, 2 * capacity * sizeof(double));
        else
            std::free(base);
    }
    base = nullptr;
    capacity = 0;
    mirrored = false;
}

void SweepBuffer::reserve(size_t n)
{
    const size_t live = tail - head;
    // A quarter more than is needed: the storage grows in amortised
    // constant time per value and stays within 1.25 times its values.
    const size_t page = page_values();
    size_t values = std::max(n + n / 4, page);
    values = (values + page - 1) / page * page;
    double* fresh = map_mirrored(values * sizeof(double));
    bool fresh_mirrored = fresh != nullptr;
    if (!fresh) {
        // A plain block half as large again as is needed, grown once it is
        // two thirds full: a compaction then finds at least half as many
        // dropped values as live ones, so it costs at most two moves per
        // dropped value.
        values = std::max<size_t>(n + n / 2, 16);
        fresh = static_cast<double*>(std::aligned_alloc(64, (values * sizeof(double) + 63) / 64 * 64));
        if (!fresh)
            throw std::bad_alloc();
    }
    if (live)
        std::memcpy(fresh, base + head, live * sizeof(double));
    release();
    base = fresh;
    capacity = values;
    mirrored = fresh_mirrored;
    head = 0;
    tail = live;
    window_peak = live;
    window_appended = 0;
}

void SweepBuffer::set_expected(int n)
{
    const size_t e = size_t(std::max(0, n));
    if (e < expected)
        expected_fell = true;
    expected = e;
    shrink_if_surplus();
}

void SweepBuffer::shrink_if_surplus()
{
    if (!base)
        return;
    const size_t live = tail - head;
    const size_t need = std::max(live, expected);
    const size_t target = expected_fell ? need : std::max(need, window_peak);
    if (capacity <= target + target / 2 + size_t(slack_values)) {
        if (window_appended >= capacity) {
            window_peak = live;
            window_appended = 0;
        }
        return;
    }
    if (!expected_fell && window_appended < capacity)
        return;
    expected_fell = false;
    reserve(target);
}

void SweepBuffer::clear()
{
    removed += qint64(tail - head);
    head = 0;
    tail = 0;
    shrink_if_surplus();
}

void SweepBuffer::fill(double value, int n)
{
    head = 0;
    tail = 0;
    removed = 0;
    shrink_if_surplus();
    if (n <= 0)
        return;
    double* p = grow(n);
    std::fill(p, p + n, value);
}

void SweepBuffer::append(double value)
{
    *grow(1) = value;
}

bool SweepBuffer::outgrows_caches(int n) const
{
    return size_t(size()) + size_t(std::max(0, n)) > stream_values;
}

void SweepBuffer::append(const double* src, int n, bool soon_read)
{
    if (n <= 0)
        return;
    const bool stream = !soon_read && outgrows_caches(n);
    copy_values(grow(n), src, size_t(n), stream);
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
    if (mirrored && head >= capacity) {
        head -= capacity;
        tail -= capacity;
    }
    shrink_if_surplus();
}

double* SweepBuffer::grow(int n)
{
    if (n <= 0)
        return data() + size();
    const size_t live = tail - head;
    const size_t need = live + size_t(n);
    if (need > (mirrored ? capacity : capacity / 3 * 2)) {
        reserve(need);
    } else if (!mirrored && tail + size_t(n) > capacity) {
        std::memmove(base, base + head, live * sizeof(double));
        head = 0;
        tail = live;
    }
    double* p = base + tail;
    tail += size_t(n);
    window_appended += size_t(n);
    window_peak = std::max(window_peak, need);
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
        std::memcpy(out.data(), base + head + size_t(from), size_t(n) * sizeof(double));
}

QVector<double> SweepBuffer::to_vector() const
{
    QVector<double> out;
    copy_to(out, 0, size());
    return out;
}
