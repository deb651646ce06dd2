// The HTTP control in a process of its own, for bench/httpkeepalive.sh:
// GETs one address N times, one after another, on one control (so on one
// kept-alive connection), each body gathered whole as the tools gather a
// page, and prints the bytes and the whole time.
//
//   build/bench/httprepeat URL COUNT

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/httpcontrol.h"
#include "tests/support/taskwait.h"

namespace {

Task<int> fetchAll(HttpControl &http, QString url, int count, qint64 &bytes)
{
    QByteArray page;
    QObject::connect(&http, &HttpControl::DataArrived, &http, [&page](qint64, const QByteArray &chunk) { page += chunk; });
    for (int i = 0; i < count; ++i) {
        page.resize(0);
        http.setURL(url);
        const HttpError error = co_await http.perform(HttpControl::ActionGet);
        if (error) {
            std::fprintf(stderr, "request %d failed: %d %s\n", i + 1, error.number, qPrintable(error.description));
            co_return 1;
        }
        bytes += page.size();
    }
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: httprepeat url count\n");
        return 2;
    }
    HttpControl http;
    http.setPageLimit(0);
    qint64 bytes = 0;
    QElapsedTimer clock;
    clock.start();
    const auto status = awaitTask(fetchAll(http, QString::fromLocal8Bit(argv[1]), std::max(1, atoi(argv[2])), bytes), 600000);
    std::printf("bytes %lld ms %lld\n", static_cast<long long>(bytes), static_cast<long long>(clock.elapsed()));
    return status.value_or(1);
}
