// Writes the largest file, 268,435,456 bytes, through the product's writer
// with the fills "a" and "あ", alternating with a plain loop of write() calls
// from one 1 MiB buffer, and prints the medians, the ratio writer/baseline
// and the writer's peak memory growth.  The last line is
//   RESULT ratio=<x.xx> rss_growth_mib=<y.y>
// for the worse of the two fills.

#include "main_window/core/fill_writer.h"
#include "main_window/core/size_rules.h"
#include "platform/message_box.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Odd, so that each fill's median is one measured time. The baseline runs once per fill in each
// round and so gathers 18 samples.
constexpr int kRounds = 9;

class StderrMessageBox final : public vellox::platform::MessageBox {
public:
    // Answers 1, the OK button, at once, so a message from the writer cannot hold up the
    // benchmark. The flag stays set until main reads it after the round.
    int show(const QString& prompt, int, const QString&) override
    {
        std::fprintf(stderr, "writer: %s\n", qPrintable(prompt));
        failed = true;
        return 1;
    }
    bool failed = false;
};

// `field` must include the colon, as in "VmRSS:". For a line "VmRSS:   20480 kB" the rest is
// trimmed and cut at the space, giving 20480. The result is -1 when the file cannot be opened or
// has no such line.
long statusKib(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak resident size so that VmHWM tells the peak of what follows.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double baseline(const QString& path)
{
    // Open has no O_TRUNC, so without the removal a later round would overwrite the old blocks in
    // place instead of creating a new file.
    QFile::remove(path);
    std::vector<char> buffer(1 << 20, 'a');
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    for (long left = vellox::kSizeLimit; left > 0;) {
        // A short write takes only n off the remainder. Starting again from the front of the
        // buffer is fine because all its bytes are equal. With full writes the loop runs 256
        // times.
        const ssize_t n = ::write(fd, buffer.data(), size_t(std::min<long>(left, long(buffer.size()))));
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        left -= n;
    }
    ::close(fd);
    return seconds(std::chrono::steady_clock::now() - start);
}

struct WriterRun {
    double seconds;
    double growthMib;
};

WriterRun writer(const QString& folder, const QString& fill)
{
    // Has to match the name that WriteFillFile gives the file, since the size check below looks
    // for it here.
    const QString path = folder + QStringLiteral("256MB.txt");
    QFile::remove(path);
    const bool peakReset = resetPeak();
    // Read after the reset and before the run, so the difference from the later peak is what the
    // run added: 20480 KiB before and 22528 KiB at the peak give 2.0 MiB.
    const long before = statusKib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const qint16 status = vellox::WriteFillFile(QStringLiteral("256"), 2, QStringLiteral("MB"),
                                                folder, fill, nullptr);
    // The clock stops before the peak and the file size are read, so neither counts as writing
    // time.
    const double s = seconds(std::chrono::steady_clock::now() - start);
    const long peak = statusKib("VmHWM:");
    if (status != 0 || QFileInfo(path).size() != vellox::kSizeLimit)
        return {-1, 0};
    return {s, peakReset ? (peak - before) / 1024.0 : -1};
}

// Sorts its own copy and needs at least one value. Nine values give index 4; the 18 baseline
// values give the mean of indexes 8 and 9.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StderrMessageBox box;
    // Declared after the box, so it is destroyed first and never outlives the box it points to.
    vellox::platform::ServicesOverride use(vellox::platform::Services{.messageBox = &box});

    const QByteArray where = qgetenv("VELLOX_BENCH_DIR");
    QTemporaryDir dir(where.isEmpty() ? QDir::tempPath() + QStringLiteral("/vellox-bench-XXXXXX")
                                      : QString::fromLocal8Bit(where) + QStringLiteral("/vellox-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString folder = dir.path() + QStringLiteral("/");
    const QString basePath = folder + QStringLiteral("baseline.bin");
    std::printf("writing %d bytes in %s, %d rounds\n", vellox::kSizeLimit, qPrintable(dir.path()),
                kRounds);

    const QString fills[] = {QStringLiteral("a"), QStringLiteral("あ")};
    std::vector<double> base, times[2], growth[2];
    for (int round = 0; round < kRounds; ++round) {
        for (int f = 0; f < 2; ++f) {
            // Either order in turn, so that neither side always follows the other.
            double b = 0;
            WriterRun w{};
            // Round 0 runs the baseline first for "a" and the writer first for "あ"; round 1 swaps
            // both.
            if ((round + f) % 2 == 0) {
                b = baseline(basePath);
                w = writer(folder, fills[f]);
            } else {
                w = writer(folder, fills[f]);
                b = baseline(basePath);
            }
            // One failed run ends the program with 1 and without a RESULT line, so no figure comes
            // from partial data.
            if (b < 0 || w.seconds < 0 || box.failed) {
                std::fprintf(stderr, "a write failed\n");
                return 1;
            }
            base.push_back(b);
            times[f].push_back(w.seconds);
            growth[f].push_back(w.growthMib);
        }
    }
    QFile::remove(basePath);
    QFile::remove(folder + QStringLiteral("256MB.txt"));

    const double baseMedian = median(base);
    std::printf("baseline write() loop, 1 MiB buffer: median %.1f ms\n", baseMedian * 1000);
    double worstRatio = 0, worstGrowth = 0;
    for (int f = 0; f < 2; ++f) {
        const double m = median(times[f]);
        const double ratio = m / baseMedian;
        // The largest growth, not the median, so that a single round with a high peak still shows.
        const double g = *std::max_element(growth[f].begin(), growth[f].end());
        std::printf("writer, fill %s: median %.1f ms, ratio %.2f, peak RSS growth %.1f MiB\n",
                    qPrintable(fills[f]), m * 1000, ratio, g);
        // Time and memory are judged separately, so the two figures of the RESULT line can come
        // from different fills.
        worstRatio = std::max(worstRatio, ratio);
        worstGrowth = std::max(worstGrowth, g);
    }
    std::printf("RESULT ratio=%.2f rss_growth_mib=%.1f\n", worstRatio, worstGrowth);
    return 0;
}
