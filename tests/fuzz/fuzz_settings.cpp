// The settings loader over arbitrary files. Whatever it reads, what it saves
// loads back to the same record: saving the reloaded record gives the same
// file, and no key appears twice in it. (The first save may still change on
// its way back: a text cut at a zero byte can end in blanks, which the loader
// strips from every line. So the record is taken through one round first.)

#include "tests/fuzz/fuzzapp.h"

#include <QList>
#include <QSet>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pristine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString in = fuzz::put_file(QStringLiteral("in.cfg"), data, size);
    const QString saves[3] = {fuzz::folder() + QStringLiteral("/once.cfg"),
                              fuzz::folder() + QStringLiteral("/twice.cfg"),
                              fuzz::folder() + QStringLiteral("/thrice.cfg")};
    QString from = in;
    for (const QString& to : saves) {
        Settings s = fuzz::pristine();
        s.file_name = from;
        if (!s.load() && from != in)
            fuzz::fail("a saved file does not load");
        if (!s.save(to))
            fuzz::fail("cannot save");
        from = to;
    }
    const QString once = saves[1];
    const QString twice = saves[2];

    const QByteArray saved = fuzz::file_bytes(once);
    if (saved != fuzz::file_bytes(twice))
        fuzz::fail("a saved file loads back to another record");
    QSet<QByteArray> keys;
    const QList<QByteArray> lines = saved.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QByteArray key = lines[i].left(lines[i].indexOf(':'));
        if (keys.contains(key))
            fuzz::fail("a key saved twice");
        keys.insert(key);
    }
    return 0;
}
