// flashwell-cli upgrades two pallets at once, N simulated cameras behind each of two host cards,
// each card shaped to a link of RATE: the job's time against one card's link time. The cards' jobs
// run side by side, so the whole should take about as long as the slower card alone, not twice.
// Usage: upgrade_cards [N] [IMAGE_MIB] [RATE]   (default 100 1 100mbit); needs root.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "bench/CliTimeline.h"
#include "tests/support/VirtualLan.h"

namespace {

// The fleets' MACs are 02:fe:00:... behind eth0 and 02:fe:01:... behind eth1.
std::string cardOf(const std::string& mac) {
    return mac.compare(0, 9, "02:fe:01:") == 0 ? "eth1" : "eth0";
}

int run(int argc, char** argv) {
    if (auto why = VirtualLan::Unavailable(); !why.empty()) {
        std::fprintf(stderr, "upgrade_cards: %s\n", why.c_str());
        return 77;
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::size_t mib = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 1;
    const std::string rate = argc > 3 ? argv[3] : "100mbit";
    const double bits = RateBits(rate);
    if (n < 1 || n > 500 || mib < 1 || bits <= 0) {
        std::fprintf(stderr, "usage: upgrade_cards [N 1-500] [IMAGE_MIB] [RATE e.g. 100mbit]\n");
        return 2;
    }
    ::setenv("FLASHWELL_TIME_SCALE", "0.01", 1);
    testsupport::ScratchDir scratch;
    const std::string image = WriteBenchImage(scratch.path(), "106", mib);
    const std::string report = scratch.path() + "/report.json";
    const std::string fleet = "--fleet " + std::to_string(n) + " --fleet-web " + std::to_string(n) +
                              " --fleet-base 192.168.1.1 --mask 255.255.0.0 --version V1.04 --burn-sec 2"
                              " --reboot-ms 2000";
    // Both pallets at the same addresses, as two benches of one make are: only the card tells them apart.
    VirtualLan lan({.cameras = {fleet},
                    .hostIp = "192.168.0.10/16",
                    .hostRate = rate,
                    .idleCameras = true,
                    .secondIp = "192.168.0.11/16",
                    .secondCameras = {fleet + " --fleet-series 1"}});
    const CliTimeline run =
        RunCliTimed(lan, {"FLASHWELL_TIME_SCALE=0.01", "XDG_STATE_HOME=" + scratch.path() + "/state"},
                    {"--adapter", "eth0,eth1", "--progress", "--json", "upgrade", image, "--select", "all", "--wait",
                     "2", "--report", report});

    std::map<std::string, int> upgraded;
    int records = 0;
    try {
        for (const auto& record : nlohmann::json::parse(std::ifstream(report))) {
            ++records;
            if (record.value("outcome", "") == "upgraded")
                ++upgraded[record.value("adapter", "")];
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upgrade_cards: no report: %s\n", e.what());
    }
    // Per card: its first "File Uploading..." to its last "File uploaded successfully", and its
    // first to last progress line.
    struct Span {
        double first = 1e9, last = 0, uploadFirst = 1e9, uploadLast = 0;
    };
    std::map<std::string, Span> spans;
    for (const CliTimeline::Line& line : run.errors) {
        const std::string mac = CliTimeline::MacOf(line.text);
        if (mac.empty())
            continue;
        Span& s = spans[cardOf(mac)];
        s.first = std::min(s.first, line.at);
        s.last = std::max(s.last, line.at);
        if (line.text.find("File Uploading...") != std::string::npos)
            s.uploadFirst = std::min(s.uploadFirst, line.at);
        if (line.text.find("File uploaded successfully") != std::string::npos)
            s.uploadLast = std::max(s.uploadLast, line.at);
    }
    const double bodyBytes = static_cast<double>(mib) * 1024 * 1024 + 272;
    const double linkSeconds = static_cast<double>(n) * bodyBytes * 8 / bits;
    double jobFirst = 1e9, jobLast = 0;
    std::printf("cameras            2 x %d (eth0, eth1), image %zu MiB, each card shaped to %s, time scale 0.01\n", n,
                mib, rate.c_str());
    std::printf("one card's link    %.1f s for %d bodies of %.0f bytes\n", linkSeconds, n, bodyBytes);
    for (const auto& [card, s] : spans) {
        jobFirst = std::min(jobFirst, s.first);
        jobLast = std::max(jobLast, s.last);
        std::printf("%-18s uploads %.1f s (%.3f x its link), job %.1f s (%.3f x), %d upgraded\n", card.c_str(),
                    s.uploadLast - s.uploadFirst, (s.uploadLast - s.uploadFirst) / linkSeconds, s.last - s.first,
                    (s.last - s.first) / linkSeconds, upgraded[card]);
    }
    const double job = jobLast - jobFirst;
    std::printf("both cards' job    %.1f s  %.3f x one card's link time (first to last progress line)\n", job,
                job / linkSeconds);
    std::printf("whole command      %.1f s (with the searches and the start), exit %d, %d records\n", run.seconds,
                run.exitCode, records);
    const bool all = upgraded["eth0"] == n && upgraded["eth1"] == n;
    const bool met = all && job / linkSeconds <= 1.2;
    std::printf("goal (both pallets upgraded within 1.2 x one card's link time): %s\n", met ? "met" : "MISSED");
    if (!all)
        for (const CliTimeline::Line& line : run.errors)
            if (CliTimeline::MacOf(line.text).empty())
                std::printf("  stderr: %s\n", line.text.c_str());
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return RunBench("upgrade_cards", run, argc, argv);
}
