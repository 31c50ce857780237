// The WAV header reader and the sample reads over arbitrary files, and a
// recording in the format an input chooses, read back byte for byte.

#include "tests/fuzz/fuzzapp.h"
#include "wav/wavfile.h"

#include <QAudioFormat>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pristine();
    return 0;
}

namespace {

// Any file the reader accepts must keep its data chunk inside the file, directly after the
// fixed-size header. Reading that data whole, or from any of several positions, must give back
// exactly those bytes and no more.
void read_file(const QString& path, const uint8_t* data, size_t size)
{
    Settings settings = fuzz::pristine();
    WavFile play(&settings, nullptr, nullptr);
    if (play.open(path, QIODevice::ReadOnly)) {
        // The header plus the data size claimed must fit in the file's real size.
        if (play.data_size < 0 || WavFile::header_size + play.data_size > qint64(size))
            fuzz::fail("accepted data past the end of the file");
        const QByteArray all = play.readAll();
        if (all.size() != play.data_size)
            fuzz::fail("read a different count than the header's data size");
        if (all != QByteArray(reinterpret_cast<const char*>(data) + WavFile::header_size, play.data_size))
            fuzz::fail("read other bytes than the data chunk holds");
        std::vector<char> buffer(4096);
        // The start, middle, last byte, end and one before the start; for example, a data size of
        // 10 gives 0, 5, 9, 10 and -1.
        const qint64 positions[] = {0, play.data_size / 2, play.data_size - 1, play.data_size, -1};
        for (qint64 pos : positions) {
            const qint64 n = play.read_data(buffer.data(), pos, qint64(buffer.size()));
            if (n < 0 || pos + n > play.data_size)
                fuzz::fail("read_data past the data");
        }
        // Only run for crashes; their results are not checked.
        play.frame_count();
        play.to_info();
    }
    // A second object opens the same file for reading and writing.
    WavFile probe(&settings, nullptr, nullptr);
    if (probe.open(path, QIODevice::ReadWrite))
        probe.to_info();
}

// Records the remaining bytes in a format the input chooses, then reopens the file with a fresh
// record. Both the samples and the format read back must match what was written.
void record(fuzz::Input in)
{
    static const int bits[] = {8, 16, 24, 32};
    Settings settings = fuzz::pristine();
    settings.in_bits = bits[in.take(4)];
    settings.in_type = 1 + int(in.take(3));
    settings.in_endian = int(in.take(2));
    settings.in_channels = 1 + int(in.take(2));
    settings.in_rate = 1 + int(in.take32() % WavFile::max_sample_rate);
    // Only whole frames are written. For example, 2 channels of 24 bits make a 6-byte frame, so 20
    // bytes left keep 18.
    const int frame = settings.in_channels * settings.in_bits / 8;
    const int whole = int(in.size) / frame * frame;
    const QByteArray samples(reinterpret_cast<const char*>(in.data), whole);

    const QString path = fuzz::folder() + QStringLiteral("/rec.wav");
    {
        // Here rec is destroyed at the end of the block, before play opens the same file.
        WavFile rec(&settings, nullptr, nullptr);
        if (!rec.open(path, QIODevice::WriteOnly))
            fuzz::fail("cannot record");
        for (int at = 0; at < whole; at += 3 * frame)
            rec.write(samples.constData() + at, qMin(3 * frame, whole - at));
    }
    // The format compared below comes only from what open reads out of the file.
    Settings back = fuzz::pristine();
    WavFile play(&back, nullptr, nullptr);
    if (!play.open(path, QIODevice::ReadOnly))
        fuzz::fail("a recording does not open");
    if (play.readAll() != samples)
        fuzz::fail("a recording reads back other samples");
    // An 8-bit sample has no byte order: such a recording plays as little-endian.
    const bool same_order = back.in_endian == settings.in_endian || settings.in_bits == 8;
    if (back.in_bits != settings.in_bits || back.in_type != settings.in_type || !same_order
        || back.in_channels != settings.in_channels || back.in_rate != settings.in_rate)
        fuzz::fail("a recording reads back another format");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes are used first as a file, then as the choices for a recording.
    read_file(fuzz::put_file(QStringLiteral("in.wav"), data, size), data, size);
    record(fuzz::Input{data, size});
    return 0;
}
