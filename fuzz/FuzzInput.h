// What the harnesses share: one fuzz input cut into the several files a reader opens, and a scratch
// folder to write them into.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tl::fuzz {

// `count` parts: each but the last is a 4-byte little-endian length and that many bytes (a length past
// the end takes what is left); the last part is the rest of the input. Any input splits, so every
// mutation reaches the reader.
inline std::vector<QByteArray> splitParts(const uint8_t* data, size_t size, int count)
{
    std::vector<QByteArray> parts;
    size_t at = 0;
    for (int i = 0; i + 1 < count; ++i) {
        size_t length = 0;
        for (int b = 0; b < 4 && at < size; ++b, ++at)
            length |= size_t(data[at]) << (8 * b);
        length = std::min(length, size - at);
        parts.emplace_back(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
    }
    parts.emplace_back(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    return parts;
}

// The inverse of splitParts, for the seeds and for turning a finding back into files.
inline QByteArray joinParts(const std::vector<QByteArray>& parts)
{
    QByteArray out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size()) {
            const auto n = quint32(parts[i].size());
            for (int b = 0; b < 4; ++b)
                out.append(char((n >> (8 * b)) & 0xff));
        }
        out.append(parts[i]);
    }
    return out;
}

// With FUZZ_VERBOSE set, the reader harnesses print why a reader refused an input: running a harness
// on the seeds this way shows that they reach past the first checks.
inline void refused(const char* why)
{
    static const bool verbose = qEnvironmentVariableIsSet("FUZZ_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "refused: %s\n", why);
}

// A folder of this process under the temporary folder ($TMPDIR), kept for the whole run: the readers
// take paths, so each input is written there first, over the files of the input before.
class Scratch {
public:
    Scratch()
    {
        if (!m_dir.isValid())
            std::abort();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort(); // a harness that cannot write its files would fuzz nothing
        return path;
    }
    void remove(const QString& name) { QFile::remove(m_dir.filePath(name)); }

private:
    QTemporaryDir m_dir;
};

} // namespace tl::fuzz
