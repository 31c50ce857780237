#ifndef KARVELITH_TESTS_READEROWNER_H
#define KARVELITH_TESTS_READEROWNER_H

#include <QObject>

// Stands in for the main window as the capture engine's parent, which must
// offer the end-of-input slot the engine calls by name; it counts the calls.
// A program that includes this header also includes "moc_readerowner.cpp" once.
class ReaderOwner : public QObject
{
    Q_OBJECT

public:
    int read_ends = 0;

public slots:
    void ar_read_end() { ++read_ends; }
};

#endif
