#pragma once

#include <QByteArray>

namespace TestSupport {

// Makes zstd's compression fail, as it does when it cannot get the memory it needs. An executable
// that uses this class has its own ZSTD_compress2, which the program's calls reach before the
// library's: while the object lives, compressing a value that starts with the prefix fails.
class CompressionFaults
{
public:
    explicit CompressionFaults(const QByteArray& prefix);
    ~CompressionFaults();
    CompressionFaults(const CompressionFaults&) = delete;
    CompressionFaults& operator=(const CompressionFaults&) = delete;

    // How many compressions have failed so far.
    int failures() const;
};

} // namespace TestSupport
